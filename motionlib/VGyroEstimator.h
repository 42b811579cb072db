#ifndef MOTIONLIB_VGYROESTIMATOR_H
#define MOTIONLIB_VGYROESTIMATOR_H

// The virtual gyroscope's estimator: two orientation trackers (accelerometer
// plus magnetometer, and magnetometer alone against a fixed reference), a
// motion classifier and the shaping of the output rates by its state code.
//
// Each tracker is a second-order filter on the rotation group: it predicts
// the next attitude with the previous step's rotation (damped by a
// rate-dependent carry-over weight), then pulls the prediction a small,
// rate-dependent fraction of the way towards the attitude measured by TRIAD.
// Its rate is the rotation between consecutive filtered attitudes, which is
// unbiased for constant turns while the measurement noise is averaged down.

#include <stdint.h>

#define VGYRO_RATE_HZ 64
#define VGYRO_TABLE_SIZE 23
#define VGYRO_PAIR_HISTORY 10
#define VGYRO_MAG_RING 5
#define VGYRO_OUTPUT_MEAN 6
#define VGYRO_RATE_LIMIT 6.1

// Motion state codes of the classifier.
enum VGyroState {
  kVGyroUninitialised = -2,  // preset before every step; no valid pair yet
  kVGyroSpinUp = -1,         // rate rising: compensate the averaging lag
  kVGyroNormal = 0,
  kVGyroAboutY = 1,          // rotation about the y axis only
  kVGyroAccelDisturbed = 2,  // linear acceleration: use the magnetic tracker
  kVGyroForced = 3,          // forced by tuning position 7
  kVGyroFlipY = 5,           // y-latch shaping (never chosen by the classifier)
};

// Rotation matrix helpers (row-major 3x3, double).
// TRIAD frame: rows north, east, down of the world expressed in device axes,
// from a gravity-like vector g (down = -g/|g|) and the field m.
void VGyro_Triad(const double g[3], const double m[3], double R[9]);
// Row re-orthonormalisation of a nearly orthogonal matrix.
void VGyro_Orthonormalise(double R[9]);
// Rates (rad/s at 64 Hz) of the step from `prev` to `next`: E = prevᵀ·next,
// x = 64·E[2][1], y = 64·E[0][2], z = 64·E[1][0].
void VGyro_StepRates(const double prev[9], const double next[9], double rates[3]);

// Shaping of the output rates by state code (the latch is the y-latch of
// state 5 and survives between steps; `aux` is the classifier's auxiliary
// flag). Clamps every rate to ±6.1 rad/s. Returns true when the latch was
// released (the caller clears the classifier's held state).
bool VGyro_Shape(int state, const double* table, bool aux, bool* latch, double rates[3]);

class OrientationTracker {
 public:
  void Reset();
  bool initialised() const { return initialised_; }
  const double* matrix() const { return R_; }
  // One step towards the measured attitude `meas`; `rates` gets the step's
  // rates. The first call adopts `meas` and yields zero rates.
  void Step(const double meas[9], double gain, const double* table, double rates[3]);

 private:
  bool initialised_ = false;
  double R_[9];
  double rate_[3];   // rate used for the next prediction (rad/s)
  double trend_[3];  // integrated rate estimate (rad/s)
};

class VGyroEstimator {
 public:
  void Reset();
  // One 64 Hz step. `state` is preset by the caller (-2) and set by the
  // classifier; `out` gets the shaped rates (rad/s).
  void Step(const double accel[3], const double mag[3], const double* table, double* state,
            double out[3]);

 private:
  int Classify(const double accel[3], const double* table, const double newest[3], bool* aux);

  OrientationTracker pair_;
  OrientationTracker magnetic_;
  double pair_hist_[VGYRO_PAIR_HISTORY][3];
  int pair_count_;
  double mag_ring_[VGYRO_MAG_RING][3];
  int mag_pos_;      // 1..5
  double norm_hist_[7];
  int norm_count_;
  bool latch_;
  int held_state_;
};

// Position of a tuning id (11..32) in the table, -1 when the id has none.
int VGyro_TablePosition(int id);
// The defaults (single-precision values widened).
void VGyro_DefaultTable(double table[VGYRO_TABLE_SIZE]);

#endif
