/*
 * Holds the daemon's descriptors and settings as separate atomics with relaxed ordering. Each
 * getter or setter is one independent load or store, so a reader on another thread sees a whole
 * value but gets no ordering between different items. Daemon_ResetState restores every item to its
 * start-up value and clears the repeated-log record.
 */
#include "DaemonState.h"

#include <atomic>

#include "RepeatedLog.h"

namespace {
std::atomic<int> g_accel_fd{-1};
std::atomic<int> g_mag_fd{-1};
std::atomic<int> g_gyro_fd{-1};
std::atomic<uint32_t> g_debug_flags{0};
// The same 10 ms start value that Daemon_ResetState restores; the two must stay equal.
std::atomic<int32_t> g_delay_ms{10};
std::atomic<int32_t> g_pacing_mode{0};
std::atomic<bool> g_service_running{false};
std::atomic<uint32_t> g_sensor_status{0};
}  // namespace

int Daemon_AccelFd() { return g_accel_fd.load(std::memory_order_relaxed); }
int Daemon_MagFd() { return g_mag_fd.load(std::memory_order_relaxed); }
int Daemon_GyroFd() { return g_gyro_fd.load(std::memory_order_relaxed); }
void Daemon_SetAccelFd(int fd) { g_accel_fd.store(fd, std::memory_order_relaxed); }
void Daemon_SetMagFd(int fd) { g_mag_fd.store(fd, std::memory_order_relaxed); }
void Daemon_SetGyroFd(int fd) { g_gyro_fd.store(fd, std::memory_order_relaxed); }

uint32_t Daemon_DebugFlags() { return g_debug_flags.load(std::memory_order_relaxed); }
void Daemon_SetDebugFlags(uint32_t flags) { g_debug_flags.store(flags, std::memory_order_relaxed); }
// Each check reloads the flag word, so a change made by the main thread applies from the next log
// call on.
bool Daemon_TraceOn() { return (Daemon_DebugFlags() & DAEMON_DEBUG_TRACE) != 0; }
bool Daemon_DataOn() { return (Daemon_DebugFlags() & DAEMON_DEBUG_DATA) != 0; }

int32_t Daemon_DelayMs() { return g_delay_ms.load(std::memory_order_relaxed); }
void Daemon_SetDelayMs(int32_t ms) { g_delay_ms.store(ms, std::memory_order_relaxed); }
int32_t Daemon_PacingMode() { return g_pacing_mode.load(std::memory_order_relaxed); }
void Daemon_SetPacingMode(int32_t mode) { g_pacing_mode.store(mode, std::memory_order_relaxed); }

bool Daemon_ServiceRunning() { return g_service_running.load(std::memory_order_relaxed); }
void Daemon_SetServiceRunning(bool running) { g_service_running.store(running, std::memory_order_relaxed); }

uint32_t Daemon_SensorStatus() { return g_sensor_status.load(std::memory_order_relaxed); }
void Daemon_SetSensorStatus(uint32_t status) { g_sensor_status.store(status, std::memory_order_relaxed); }

void Daemon_ResetState() {
  Daemon_SetAccelFd(-1);
  Daemon_SetMagFd(-1);
  Daemon_SetGyroFd(-1);
  Daemon_SetDebugFlags(0);
  Daemon_SetDelayMs(10);
  Daemon_SetPacingMode(0);
  Daemon_SetServiceRunning(false);
  Daemon_SetSensorStatus(0);
  // Clearing the repeated-log state means the first failure of each kind is logged again after a
  // reset.
  RepeatedLog_Reset();
}
