/*
 * Resamples a timestamped stream onto a fixed grid. Each Srm_Process call updates the mode's state
 * from one input, then emits every pending grid time before that input, advancing t_next one
 * period at a time.
 */
#include "Srm.h"

#include <string.h>

#include "LibAssert.h"
#include "LibLog.h"
#include "MotionTypes.h"

namespace {
const char kStem[] = "lib_common/sample_rate/smpl_resample";
const double kTimeoutSeconds = 2.0;
}  // namespace

void Srm_Init(SrmState* state, uint32_t rate, uint32_t mode) {
  LIB_ASSERT(state != nullptr, kStem, 83);
  LIB_ASSERT(mode < 2, kStem, 84);
  memset(state, 0, sizeof *state);
  state->rate = rate;
  state->mode = mode;
}

int Srm_Process(SrmState* state, const ResampledSample* in, ResampledSample* out, int max_out) {
  const double t = in->t;
  const double dt = t - state->t_last;
  const double period = 1.0 / state->rate;
  const float value[3] = {in->x, in->y, in->z};

  if (!state->started) {
    state->started = true;
    // The grid starts at the first input's time, so this call emits nothing because t_next equals
    // t_last.
    state->t_next = t;
  } else if (dt > kTimeoutSeconds) {
    LibLog(2, kLogModSrm, "SRM Timeout exceeded, resetting SRM, dt: %lf", dt);
    Srm_Init(state, state->rate, state->mode);
    state->started = true;
    state->t_next = t;
  }
  state->t_last = t;

  if (state->mode == kSrmPredict) {
    // The slope moves toward (input - estimate)/dt with weight dt/period, capped at 1 for gaps
    // longer than a period.
    const float alpha = dt <= period ? static_cast<float>(dt / period) : 1.0f;
    for (int i = 0; i < 3; ++i) {
      state->slope[i] = static_cast<float>(alpha * ((value[i] - static_cast<double>(state->estimate[i])) / dt) +
                                           (1.0 - alpha) * state->slope[i]);
      state->estimate[i] = static_cast<float>(state->estimate[i] + static_cast<double>(state->slope[i]) * dt);
    }
  }

  int written = 0;
  // When max_out stops the loop, t_next stays behind and the remaining outputs come out on the
  // next call.
  while (written < max_out && state->t_next < state->t_last) {
    const double age = state->t_last - state->t_next;
    float o[3];
    if (state->mode == kSrmInterpolate) {
      const double span = state->t_last - state->t_prev;
      for (int i = 0; i < 3; ++i) {
        // Interpolates linearly back from the latest input: previous 0 at 0.00 s, value 10 at 0.05
        // s and t_next 0.03125 give 10 - 0.01875·10/0.05 = 6.25.
        o[i] = static_cast<float>(value[i] - age * (value[i] - static_cast<double>(state->previous[i])) / span);
      }
    } else {
      LIB_ASSERT(state->mode == kSrmPredict, kStem, 188);
      for (int i = 0; i < 3; ++i) o[i] = static_cast<float>(state->estimate[i] - state->slope[i] * age);
    }
    out[written].t = state->t_next;
    out[written].x = o[0];
    out[written].y = o[1];
    out[written].z = o[2];
    ++written;
    state->t_next += period;
  }

  if (state->mode == kSrmInterpolate) {
    // Saved only after the loop, so outputs interpolate between this input and the one before.
    for (int i = 0; i < 3; ++i) state->previous[i] = value[i];
    state->t_prev = t;
  }
  return written;
}
