// CPU used by a started engine (select and handler threads) with no traffic,
// over 10 seconds.

#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include "ReportInfo.h"
#include "net/PackageDispatch.h"

namespace {

double CpuSeconds() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  // User plus system CPU for the whole process, so the engine's threads are counted as well as the
  // main thread.
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

}  // namespace

int main() {
  PackageDispatch* dispatch = PackageDispatch::CreateInstance();
  if (dispatch->InitPackageDispatch() != 0) return 1;
  const int kSeconds = 10;
  double before = CpuSeconds();
  // The main thread only sleeps, so nearly all CPU counted in this window comes from the engine's
  // threads.
  sleep(kSeconds);
  double used = CpuSeconds() - before;
  dispatch->Stop();
  dispatch->UnInitPackageDispatch();
  PackageDispatch::ReleaseInstance();
  ReportInfo::ReleaseInstance();
  printf("idle engine over %d s: %.3f s CPU (%.2f%% of one core)\n", kSeconds, used,
         100.0 * used / kSeconds);
  return 0;
}
