#ifndef PLATFORM_HANDSET_SIM_INTERNAL_H
#define PLATFORM_HANDSET_SIM_INTERNAL_H

// Shared pieces of the simulated handset (see handset_sim.c).

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_MAX_FAILS 16

// Live settings from <root>/sim/control.
typedef struct SimControl {
  int32_t word[10];        // control block: delay, debug, service, pacing, ...
  int mflag, oflag, gflag; // enable flags
  unsigned long fail[SIM_MAX_FAILS];  // requests answered with -1/EIO
  int fail_count;
  int mag_zero;            // magnetometer reads give "0 0 0"
  int period_ms;           // simulated time per magnetometer read (0: delay word)
  int realtime;            // really wait one period per magnetometer read
  int skip_sleep;          // pacing sleeps are recorded but not slept
  int truth;               // record the true attitude and the magnetometer reading
  int replay;              // play <root>/sim/replay instead of the motion script
  int replay_hold;         // with replay: not yet, magnetometer reads give "0 0 0"
} SimControl;

// One sample of a replayed log (sim_replay.c).
typedef struct SimReplaySample {
  int64_t t_us;            // since the first sample
  float accel[3];          // m/s²
  float mag[3];            // µT
} SimReplaySample;

// Real libc entry points (next in the lookup order).
int sim_real_open(const char* path, int flags, mode_t mode);
int sim_real_close(int fd);
ssize_t sim_real_read(int fd, void* buf, size_t len);
ssize_t sim_real_write(int fd, const void* buf, size_t len);
int sim_real_nanosleep(const struct timespec* req, struct timespec* rem);

// "<root>/sim/<name>" into out; 0 when HANDSET_ROOT is unset.
int sim_path(const char* name, char* out, size_t size);

// Re-reads the control file when it changed.
void sim_control_refresh(SimControl* c);

// Motion model: accelerometer (m/s²) and magnetometer (µT, with hard/soft
// iron and noise) at motion time t seconds; reloads the script when it changed.
void sim_motion_sample(double t, float accel[3], float mag[3], float truth[6]);

// The next sample of <root>/sim/replay: 1, or 0 once the log has ended (or
// is missing or damaged; it stays ended).
int sim_replay_next(SimReplaySample* out);

// Appends one line "<sim ms>\t<kind>[\t<v>...]" to <root>/sim/record.
void sim_record(int64_t sim_ms, const char* kind, const int32_t* values, int count);
void sim_record_text(int64_t sim_ms, const char* kind, const char* text);

#ifdef __cplusplus
}
#endif

#endif
