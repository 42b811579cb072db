#ifndef TESTS_MOTION_MOTIONHARNESS_H
#define TESTS_MOTION_MOTIONHARNESS_H

// Helpers for driving korvod on the simulated handset: starting it with the
// accelerometer calibration registers preloaded, reading records, the
// command service over UDP, and the calibration store file.

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "LoopbackUdpClient.h"
#include "SimHandset.h"

// Starts korvod with libhandset_gsensor_cali.so ahead of the simulated
// drivers (which answer every accelerometer request themselves).
pid_t StartKorvodWithCali(SimHandset& sim);

// Sim time (ms) of the newest record of `kind`, -1 when none.
int64_t LatestSimMs(const SimHandset& sim, const std::string& kind);
// Waits until a record of `kind` at or after `sim_ms` exists; false on
// timeout or as soon as the daemon `pid` (when given) has exited.
bool WaitForSimTime(const SimHandset& sim, const std::string& kind, int64_t sim_ms, int timeout_ms,
                    pid_t pid = -1);

// A UDP client of the command service on 127.0.0.1:62823.
class CommandClient : public LoopbackUdpClient {
 public:
  CommandClient() : LoopbackUdpClient(62823) {}
};

// Element 2 of the store file (offsets, gains) when its CRC matches.
bool ReadStoredMagCal(const SimHandset& sim, float out[6]);
// Element 0 (mg) when its CRC matches.
bool ReadStoredAccel(const SimHandset& sim, int16_t out[3]);

// Smallest signed difference of two angles in degrees.
double AngleDiff(double a, double b);

#endif
