#ifndef PLATFORM_HANDSET_SIMHANDSET_H
#define PLATFORM_HANDSET_SIMHANDSET_H

// Test helper around the simulated handset: a HandsetSandbox with the three
// sensor devices, the chip-info and accuracy files, the control file and the
// motion script, plus readers for the record file. Programs spawned through
// it get libhandset_sim.so preloaded ahead of the path sandbox.

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "HandsetSandbox.h"

struct SimRecord {
  int64_t sim_ms = 0;
  std::string kind;                 // posture, calidata, gyro, accuracy, init, openstatus, sleep, truth, mag
  std::vector<int64_t> values;      // numeric fields
  std::string text;                 // the raw field text after the kind
};

class SimHandset {
 public:
  // Creates all three devices and a good chip-info text.
  SimHandset();

  HandsetSandbox& sandbox() { return sandbox_; }
  const std::string& root() const { return sandbox_.root(); }

  void RemoveDevice(const std::string& device_path);
  void SetChipInfo(const std::string& text);
  // Replaces the control file ("key=value ..."), atomically.
  void SetControl(const std::string& settings);
  void SetMotion(const std::string& script);

  std::vector<SimRecord> Records(const std::string& kind = "") const;
  // Waits until at least `count` records of `kind` exist (false on timeout).
  bool WaitForRecords(const std::string& kind, size_t count, int timeout_ms) const;
  void ClearRecords();

  // Starts build/bin/korvod in the sandbox; stderr goes to <root>/korvod.err.
  pid_t StartDaemon();
  // Exit status, or -1 on timeout.
  int WaitDaemon(pid_t pid, int timeout_ms) { return HandsetSandbox::Wait(pid, timeout_ms); }
  void StopDaemon(pid_t pid) { HandsetSandbox::Kill(pid); }

 private:
  HandsetSandbox sandbox_;
};

#endif
