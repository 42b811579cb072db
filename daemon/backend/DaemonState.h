#ifndef DAEMON_DAEMONSTATE_H
#define DAEMON_DAEMONSTATE_H

// Process-wide state of korvod: the three driver descriptors and the settings
// taken from the magnetometer control block each cycle. Written by the main
// thread only; the command-service thread reads the descriptors and the debug
// flags, so every item is an atomic word.

#include <stdint.h>

// Debug flag bits (control-block word 1).
#define DAEMON_DEBUG_TRACE 0x1u  // function names, events, status
#define DAEMON_DEBUG_DATA 0x2u   // raw samples, calibrated data, posture

// Bits of the per-cycle sensor status.
#define DAEMON_STATUS_MAG 0x2u     // magnetometer enabled
#define DAEMON_STATUS_ORIENT 0x4u  // orientation or gyroscope enabled

// Descriptors, -1 while closed.
int Daemon_AccelFd();
int Daemon_MagFd();
int Daemon_GyroFd();
void Daemon_SetAccelFd(int fd);
void Daemon_SetMagFd(int fd);
void Daemon_SetGyroFd(int fd);

uint32_t Daemon_DebugFlags();
void Daemon_SetDebugFlags(uint32_t flags);
bool Daemon_TraceOn();
bool Daemon_DataOn();

// Sampling delay in ms (never below 10) and pacing mode (control word 3).
int32_t Daemon_DelayMs();
void Daemon_SetDelayMs(int32_t ms);
int32_t Daemon_PacingMode();
void Daemon_SetPacingMode(int32_t mode);

bool Daemon_ServiceRunning();
void Daemon_SetServiceRunning(bool running);

uint32_t Daemon_SensorStatus();
void Daemon_SetSensorStatus(uint32_t status);

// Back to the start-up values (all descriptors -1, delay 10, flags 0, no
// repeated line seen).
void Daemon_ResetState();

#endif  // DAEMON_DAEMONSTATE_H
