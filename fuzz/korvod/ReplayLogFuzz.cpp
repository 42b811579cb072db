// Any text may be handed to korvoreplay as a recorded log: the parser either
// refuses it with a line-numbered error and no samples, or yields samples the
// simulated drivers can hand over (times from 0 and never going back, finite
// readings that fit the drivers' texts).

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "ReplayLog.h"

namespace {

void Check(const std::string& text, const ReplayColumns& columns, const AxisMap& accel,
           const AxisMap& mag) {
  std::vector<ReplaySample> samples;
  std::string error;
  if (!ParseReplayLog(text, columns, accel, mag, &samples, &error)) {
    FUZZ_CHECK(samples.empty());
    FUZZ_CHECK(error.compare(0, 5, "line ") == 0);
    return;
  }
  FUZZ_CHECK(!samples.empty());
  FUZZ_CHECK(samples[0].t_us == 0);
  for (size_t i = 0; i < samples.size(); i++) {
    if (i > 0) FUZZ_CHECK(samples[i].t_us >= samples[i - 1].t_us);
    for (int k = 0; k < 3; k++) {
      FUZZ_CHECK(fabsf(samples[i].accel[k]) <= 1e6f);
      FUZZ_CHECK(fabsf(samples[i].mag[k]) <= 1e6f);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the axis maps, as a technician's command line would.
  static const char* const kMaps[4] = {"x,y,z", "z,-x,-y", "-z,-y,-x", "+y,x,-z"};
  static const float kScales[4] = {1.0f, 9.8017f, -0.001f, 1e4f};
  AxisMap accel, mag;
  std::string error;
  FUZZ_CHECK(ParseAxisMap(kMaps[data[0] & 3], kScales[(data[0] >> 2) & 3], &accel, &error));
  FUZZ_CHECK(ParseAxisMap(kMaps[(data[0] >> 4) & 3], kScales[(data[0] >> 6) & 3], &mag, &error));
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  Check(text, ReplayColumns(), accel, mag);
  // The same text read with a recording's own column names.
  static ReplayColumns mapped;
  static bool once = ParseReplayColumns("time_s=t,ax=a,ay=b,az=c,mx=d,my=e,mz=f", &mapped, &error);
  FUZZ_CHECK(once);
  Check(text, mapped, accel, mag);
  return 0;
}
