/*
 * Turns accelerometer and magnetometer pairs into angular rates about the device axes at 64 Hz,
 * with no gyroscope. Each step, VGyroEstimator::Step builds TRIAD attitudes for two
 * OrientationTracker instances: one from gravity plus field, and one from the field against a
 * fixed reference. Each tracker predicts with its rate estimate, corrects towards the measurement
 * and yields the rotation between consecutive filtered attitudes as rates. The pair rates go into
 * a history whose newest six are averaged. Classify then picks a state code from the same history
 * and the accelerometer norm, and VGyro_Shape reshapes and clamps the average. In the
 * accelerometer-disturbed state the average is replaced by the magnetic tracker's ring mean.
 */
#include "VGyroEstimator.h"

#include <math.h>
#include <string.h>

namespace {

const double kPi = 3.14159265358979323846;
const double kDegToRad = kPi / 180.0;
// One step is 1/64 s, so a rate of 0.64 rad/s turns 0.01 rad per step.
const double kDt = 1.0 / VGYRO_RATE_HZ;
// Stands in for gravity in the magnetic tracker's TRIAD, so that frame's down row is the device −x
// direction, whatever the accelerometer says.
const double kMagReference[3] = {9.8, 0.0, 0.0};

// Table positions used here.
enum {
  // Indices into the VGYRO_TABLE_SIZE (23) entry tuning table that the callers pass as `table`.
  kPosPairGain = 0,
  kPosMagGain = 1,
  kPosCarryOver = 2,
  kPosForce = 7,
  kPosTurnDeg = 9,
  kPosFastDeg = 10,
  kPosAuxDamp = 11,
  kPosSpinUpFactor = 14,
  kPosCarryBandDeg = 15,
  kPosSpinUpRatio = 20,
  kPosSpinUpMargin = 21,
};

double Norm(const double v[3]) { return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void Mul(const double A[9], const double B[9], double C[9]) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      C[r * 3 + c] = A[r * 3] * B[c] + A[r * 3 + 1] * B[3 + c] + A[r * 3 + 2] * B[6 + c];
}

void MulTransposed(const double A[9], const double B[9], double C[9]) {  // Aᵀ·B
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      C[r * 3 + c] = A[r] * B[c] + A[3 + r] * B[3 + c] + A[6 + r] * B[6 + c];
}

// Rotation matrix of the rotation vector v (Rodrigues).
void Exp(const double v[3], double R[9]) {
  double th = Norm(v);
  double a, b;
  // Below 1e-8 rad the limits of sin θ/θ and (1−cos θ)/θ² are used, which avoids dividing by a
  // vanishing θ.
  if (th < 1e-8) {
    a = 1.0;
    b = 0.5;
  } else {
    a = sin(th) / th;
    b = (1.0 - cos(th)) / (th * th);
  }
  const double x = v[0], y = v[1], z = v[2];
  R[0] = 1 - b * (y * y + z * z);
  R[1] = -a * z + b * x * y;
  R[2] = a * y + b * x * z;
  R[3] = a * z + b * x * y;
  R[4] = 1 - b * (x * x + z * z);
  R[5] = -a * x + b * y * z;
  R[6] = -a * y + b * x * z;
  R[7] = a * x + b * y * z;
  R[8] = 1 - b * (x * x + y * y);
}

// Rotation vector of a rotation matrix.
void Log(const double R[9], double v[3]) {
  // For a rotation by θ about unit axis u, the antisymmetric part gives s = u·sin θ and the trace
  // gives c = cos θ.
  double s[3] = {(R[7] - R[5]) * 0.5, (R[2] - R[6]) * 0.5, (R[3] - R[1]) * 0.5};
  double sn = Norm(s);
  double c = (R[0] + R[4] + R[8] - 1.0) * 0.5;
  // atan2 recovers θ over the whole 0..π range, where asin of |s| alone would fold angles past
  // π/2.
  double th = atan2(sn, c);
  // Near zero rotation th/sn tends to 1, so s is returned unscaled instead of dividing by a
  // near-zero norm.
  double f = sn < 1e-12 ? 1.0 : th / sn;
  for (int i = 0; i < 3; i++) v[i] = s[i] * f;
}

// Carry-over weight of the previous step's rotation: slow motion is mostly
// noise and is damped hard, fast turns keep their momentum.
double CarryOver(double rate, const double* table) {
  double k;
  // Worked example with the defaults (table[15] = 23, table[2] = 0.93): a rate of 0.3 rad/s (about
  // 17°/s) falls in the second band and returns 0.93 × 0.5 = 0.465.
  if (rate < 0.08726646259971647) k = 0.3;
  else if (rate < table[kPosCarryBandDeg] * kDegToRad) k = 0.5;
  else if (rate < 1.9896753472735356) k = 0.8;
  else if (rate < kPi) k = 0.9;
  else k = 1.0;
  return table[kPosCarryOver] * k;
}

}  // namespace

// Divides by |g| and by |down × m|, so g must be non-zero and m must not be parallel to g;
// otherwise the result holds non-finite values, which OrientationTracker::Step rejects.
void VGyro_Triad(const double g[3], const double m[3], double R[9]) {
  double gn = Norm(g);
  double down[3] = {-g[0] / gn, -g[1] / gn, -g[2] / gn};
  double east[3];
  Cross(down, m, east);
  double en = Norm(east);
  for (int i = 0; i < 3; i++) east[i] /= en;
  double north[3];
  // east × down completes a right-handed set, so the three rows are orthonormal when down and east
  // are.
  Cross(east, down, north);
  for (int i = 0; i < 3; i++) {
    R[i] = north[i];
    R[3 + i] = east[i];
    R[6 + i] = down[i];
  }
}

// Shares the dot-product error of rows 0 and 1 equally between them, rebuilds row 2 as their cross
// product, then rescales each row by the first-order approximation (3 − |v|²)/2 of 1/|v|.
void VGyro_Orthonormalise(double R[9]) {
  double r0[3] = {R[0], R[1], R[2]};
  double r1[3] = {R[3], R[4], R[5]};
  double e = (r0[0] * r1[0] + r0[1] * r1[1] + r0[2] * r1[2]) / 2;
  double n0[3], n1[3], n2[3];
  for (int i = 0; i < 3; i++) {
    n0[i] = r0[i] - e * r1[i];
    n1[i] = r1[i] - e * r0[i];
  }
  Cross(n0, n1, n2);
  double* rows[3] = {n0, n1, n2};
  for (int r = 0; r < 3; r++) {
    double* v = rows[r];
    // Example: |v|² = 1.02 gives k = 0.99, against an exact 1/√1.02 ≈ 0.9901, so the rows must
    // already be close to unit length.
    double k = (3.0 - (v[0] * v[0] + v[1] * v[1] + v[2] * v[2])) / 2.0;
    for (int i = 0; i < 3; i++) R[r * 3 + i] = v[i] * k;
  }
}

// Uses the small-angle form of E = prevᵀ·next: a turn of 0.01 rad about x in one step gives E[7] ≈
// 0.01 and rates[0] ≈ 0.64 rad/s.
void VGyro_StepRates(const double prev[9], const double next[9], double rates[3]) {
  double E[9];
  MulTransposed(prev, next, E);
  rates[0] = VGYRO_RATE_HZ * E[7];
  rates[1] = VGYRO_RATE_HZ * E[2];
  rates[2] = VGYRO_RATE_HZ * E[3];
}

// Modifies r in place according to the state code. State −1 scales all axes, 1 keeps only y, 2
// keeps only x, and 5 runs the y latch; any other code only goes through the final clamp.
bool VGyro_Shape(int state, const double* table, bool aux, bool* latch, double r[3]) {
  bool released = false;
  switch (state) {
    case -1: {
      double f = table[kPosSpinUpFactor];
      // A factor above 1000 is replaced by 1.3, so an absurd tuning value cannot blow up the
      // output.
      if (f > 1000.0) f = 1.3;
      // With the defaults (table[14] = 1.1, table[11] = 0.5) the spin-up factor is 1.1, or 0.55
      // when the aux flag is set.
      if (aux) f *= (1.0 - table[kPosAuxDamp]);
      for (int i = 0; i < 3; i++) r[i] *= f;
      break;
    }
    case 1:
      r[0] = 0;
      r[2] = 0;
      break;
    case 2:
      r[1] = 0;
      r[2] = 0;
      break;
    case 5: {
      double ay = fabs(r[1]);
      // Hysteresis: the latch sets once |y| exceeds 0.9 and releases only when |y| falls below
      // 0.75, so a rate wavering between the two does not toggle it.
      if (!*latch && ay > 0.9) *latch = true;
      else if (*latch && ay < 0.75) {
        *latch = false;
        released = true;
      }
      // Also applies on the step that sets the latch, since |y| > 0.9 already satisfies ≥ 0.75.
      if (*latch && ay >= 0.75) {
        r[0] = 0;
        r[1] = -r[1];
      }
      break;
    }
    default:
      break;
  }
  for (int i = 0; i < 3; i++) {
    // Runs after every state's shaping, so even the spin-up scaling cannot exceed ±6.1 rad/s.
    if (r[i] >= VGYRO_RATE_LIMIT) r[i] = VGYRO_RATE_LIMIT;
    else if (r[i] <= -VGYRO_RATE_LIMIT) r[i] = -VGYRO_RATE_LIMIT;
  }
  return released;
}

// Leaves the tracker uninitialised, so the next valid measurement is adopted outright rather than
// tracked.
void OrientationTracker::Reset() {
  initialised_ = false;
  static const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  memcpy(R_, kIdentity, sizeof(R_));
  rate_[0] = rate_[1] = rate_[2] = 0;
  trend_[0] = trend_[1] = trend_[2] = 0;
}

// Returns zero rates and changes nothing when any measurement entry is non-finite.
void OrientationTracker::Step(const double meas[9], double gain, const double* table,
                              double rates[3]) {
  for (int i = 0; i < 9; i++) {
    if (!isfinite(meas[i])) {  // field parallel to gravity: no frame this step
      rates[0] = rates[1] = rates[2] = 0;
      return;
    }
  }
  if (!initialised_) {
    // Without a previous attitude there is no step to differentiate, so the first measurement
    // becomes the attitude and the rates are zero.
    memcpy(R_, meas, sizeof(R_));
    initialised_ = true;
    rate_[0] = rate_[1] = rate_[2] = 0;
    trend_[0] = trend_[1] = trend_[2] = 0;
    rates[0] = rates[1] = rates[2] = 0;
    return;
  }
  // Second-order tracking: the prediction turns by the rate estimate; the
  // innovation corrects the attitude by `gain` and the rate by gain²/2
  // times 0.35, so constant turns are followed without bias (a spin-up
  // overshoots for about two seconds).
  double speed = Norm(rate_);
  // The caller's gain is halved, then raised or lowered by the current speed. With table gain 0.07
  // it becomes 0.035, or 0.0595 above the upper threshold, or 0.0175 below 0.04 rad/s.
  gain *= 0.5;
  if (speed > 0.12217304763960307) gain *= 1.7;
  else if (speed < 0.04) gain *= 0.5;
  double carry = CarryOver(speed, table);
  (void)carry;

  // Prediction: R_ turned by rate_ over one step. The innovation is the rotation vector from the
  // prediction to the measurement, in the predicted frame.
  double step[3] = {rate_[0] * kDt, rate_[1] * kDt, rate_[2] * kDt};
  double inc[9], predicted[9], diff[9], innov[3], corr[9], next[9];
  Exp(step, inc);
  Mul(R_, inc, predicted);
  MulTransposed(predicted, meas, diff);
  Log(diff, innov);
  // Example: gain 0.035 gives beta = 0.035² × 0.35 ≈ 0.00043. An innovation of 0.01 rad then adds
  // 0.00043 × 0.01 × 64 ≈ 0.00027 rad/s to the trend.
  double beta = gain * gain * 0.35;
  for (int i = 0; i < 3; i++) {
    trend_[i] += beta * innov[i] / kDt;
    innov[i] *= gain;
  }
  Exp(innov, corr);
  Mul(predicted, corr, next);
  VGyro_Orthonormalise(next);
  // The reported rates are the rotation between the old and the new filtered attitudes, not trend_
  // itself.
  VGyro_StepRates(R_, next, rates);
  for (int i = 0; i < 3; i++) {
    // A non-finite measurement must not poison the tracker for good.
    if (!isfinite(rates[i])) {
      rates[0] = rates[1] = rates[2] = 0;
      return;
    }
  }
  // Attitude and prediction rate are committed only once the rates are known to be finite.
  memcpy(R_, next, sizeof(R_));
  memcpy(rate_, trend_, sizeof(rate_));
}

// mag_pos_ counts from 1, so it starts at 1 and the ring writes slot mag_pos_ − 1.
void VGyroEstimator::Reset() {
  pair_.Reset();
  magnetic_.Reset();
  memset(pair_hist_, 0, sizeof(pair_hist_));
  pair_count_ = 0;
  memset(mag_ring_, 0, sizeof(mag_ring_));
  mag_pos_ = 1;
  memset(norm_hist_, 0, sizeof(norm_hist_));
  norm_count_ = 0;
  latch_ = false;
  held_state_ = kVGyroNormal;
}

// Returns a state code and sets *aux. Force comes first, then the uninitialised pair tracker, then
// the accelerometer disturbance, then spin-up and rotation about y; otherwise held_state_ is
// returned.
int VGyroEstimator::Classify(const double accel[3], const double* table, const double newest[3],
                             bool* aux) {
  // Gravity error over the short input history: a mean norm far from g
  // means linear acceleration corrupts the accelerometer's direction.
  memmove(norm_hist_ + 1, norm_hist_, 6 * sizeof(double));
  // The newest norm is shifted into slot 0 of the seven-entry history, and the mean covers only
  // the filled entries.
  norm_hist_[0] = Norm(accel);
  if (norm_count_ < 7) norm_count_++;
  double mean_norm = 0;
  for (int i = 0; i < norm_count_; i++) mean_norm += norm_hist_[i];
  mean_norm /= norm_count_;
  // The aux flag needs both |n − 10| > 0.8 and |n − 9.8| > 0.8, which together mean a norm below
  // 9.0 or above 10.8 m/s².
  double err_now = fabs(norm_hist_[0] - 9.8);
  double err_mean = fabs(mean_norm - 9.8);
  *aux = fabs(norm_hist_[0] - 10.0) > 0.8 && err_now > 0.8;

  // Any table[7] in (0, 1] rounds up to 1 and forces state 3; the default of 0 does not.
  if (ceil(table[kPosForce]) == 1.0) return kVGyroForced;
  if (!pair_.initialised()) return kVGyroUninitialised;
  // Switching to the magnetic tracker only makes sense once that tracker has an attitude, so
  // without one the disturbance is ignored.
  if ((err_now > 1.5 || err_mean > 1.5) && magnetic_.initialised()) return kVGyroAccelDisturbed;

  double mean[3] = {0, 0, 0};
  // Averages at most the six newest pair rates, the same window Step outputs.
  int n = pair_count_ < VGYRO_OUTPUT_MEAN ? pair_count_ : VGYRO_OUTPUT_MEAN;
  for (int i = 0; i < n; i++)
    for (int k = 0; k < 3; k++) mean[k] += pair_hist_[i][k] / n;
  double newest_deg = Norm(newest) / kDegToRad;
  double mean_mag = Norm(mean);
  // Spinning up: the three newest rates clearly ahead of the three before
  // them, so the output mean lags.
  double recent[3] = {0, 0, 0}, older[3] = {0, 0, 0};
  // With fewer than six entries, recent and older stay zero, so the spin-up test can pass only
  // with a negative margin.
  if (pair_count_ >= VGYRO_OUTPUT_MEAN) {
    for (int i = 0; i < 3; i++)
      for (int k = 0; k < 3; k++) {
        recent[k] += pair_hist_[i][k] / 3;
        older[k] += pair_hist_[i + 3][k] / 3;
      }
  }
  double mean_deg = mean_mag / kDegToRad;
  // With the defaults, the newest rate and the mean must both exceed 15°/s, and the three newest
  // must average more than 1.2 × the next three + 0.1 rad/s.
  if (newest_deg > table[kPosTurnDeg] && mean_deg > table[kPosTurnDeg] &&
      Norm(recent) > table[kPosSpinUpRatio] * Norm(older) + table[kPosSpinUpMargin])
    return kVGyroSpinUp;
  // Requires y to hold at least 99.5 % of the newest rate's norm, that is, a turn within about 6°
  // of the y axis.
  if (newest_deg > table[kPosTurnDeg] && fabs(newest[1]) >= 0.995 * Norm(newest))
    return kVGyroAboutY;
  return held_state_;
}

// The pair tracker runs only when both squared norms reach 1, and the magnetic tracker only when
// the field's does. When the pair step is skipped, Classify sees zero newest rates.
void VGyroEstimator::Step(const double accel[3], const double mag[3], const double* table,
                          double* state, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  double m2 = mag[0] * mag[0] + mag[1] * mag[1] + mag[2] * mag[2];
  double a2 = accel[0] * accel[0] + accel[1] * accel[1] + accel[2] * accel[2];

  double meas[9];
  double pair_rates[3] = {0, 0, 0};
  if (m2 >= 1.0 && a2 >= 1.0) {
    VGyro_Triad(accel, mag, meas);
    pair_.Step(meas, table[kPosPairGain], table, pair_rates);
    // Shifts the history so index 0 is always the newest entry, dropping the oldest of the ten.
    memmove(pair_hist_ + 1, pair_hist_, (VGYRO_PAIR_HISTORY - 1) * sizeof(pair_hist_[0]));
    memcpy(pair_hist_[0], pair_rates, sizeof(pair_rates));
    if (pair_count_ < VGYRO_PAIR_HISTORY) pair_count_++;
  }
  if (m2 >= 1.0) {
    double mag_rates[3];
    VGyro_Triad(kMagReference, mag, meas);
    magnetic_.Step(meas, table[kPosMagGain], table, mag_rates);
    // The ring is written at the 1-based position and wraps from 5 back to 1.
    memcpy(mag_ring_[mag_pos_ - 1], mag_rates, sizeof(mag_rates));
    mag_pos_ = mag_pos_ >= VGYRO_MAG_RING ? 1 : mag_pos_ + 1;
  }

  // Until the first pair step, n is 0 and out stays zero.
  int n = pair_count_ < VGYRO_OUTPUT_MEAN ? pair_count_ : VGYRO_OUTPUT_MEAN;
  for (int i = 0; i < n; i++)
    for (int k = 0; k < 3; k++) out[k] += pair_hist_[i][k] / n;

  bool aux = false;
  int code = Classify(accel, table, pair_rates, &aux);
  // Uninitialised keeps the caller's preset, so with VGyro_Step's −2 the shaping only clamps.
  if (code == kVGyroUninitialised) code = (int)*state;
  *state = code;
  if (VGyro_Shape(code, table, aux, &latch_, out)) held_state_ = kVGyroNormal;
  // Replaces the shaped output with the mean of all five ring slots; slots not written since Reset
  // count as zero, and this mean is not clamped.
  if (code == kVGyroAccelDisturbed) {
    out[0] = out[1] = out[2] = 0;
    for (int i = 0; i < VGYRO_MAG_RING; i++)
      for (int k = 0; k < 3; k++) out[k] += mag_ring_[i][k] / VGYRO_MAG_RING;
  }
}

// Maps id to index id − 11. For example, id 20 reads kPosition[9] = 0, the pair gain, and id 18
// reads kPosition[7] = 7, the force position. No id maps to position 6.
int VGyro_TablePosition(int id) {
  static const int8_t kPosition[22] = {
      /*11*/ 9,  /*12*/ 10, /*13*/ 14, /*14*/ 11, /*15*/ 12, /*16*/ 13, /*17*/ 5,  /*18*/ 7,
      /*19*/ 8,  /*20*/ 0,  /*21*/ 1,  /*22*/ 2,  /*23*/ 3,  /*24*/ 4,  /*25*/ 15, /*26*/ 16,
      /*27*/ 17, /*28*/ 18, /*29*/ 19, /*30*/ 20, /*31*/ 21, /*32*/ 22};
  if (id < 11 || id > 32) return -1;
  return kPosition[id - 11];
}

// Values are stored as float and widened, so 0.07f becomes a double slightly above 0.07, not the
// double literal 0.07.
void VGyro_DefaultTable(double t[VGYRO_TABLE_SIZE]) {
  static const float kDefaults[VGYRO_TABLE_SIZE] = {
      0.07f, 0.07f, 0.93f, 0.07f, 0.07f, 6.0f, 0.015625f, 0.0f, 6.0f, 15.0f, 80.0f, 0.5f,
      10.0f, 15.0f, 1.1f,  23.0f, 0.02f, 0.02f, 10.0f,    1.0f, 1.2f, 0.1f,  0.1f};
  for (int i = 0; i < VGYRO_TABLE_SIZE; i++) t[i] = (double)kDefaults[i];
}
