// media_real_clips: fetches the real clips into the build tree before the
// tests that use them start in their network namespaces (a ctest fixture).
// Never fails: without the registry it says so, and those tests skip.

#include <stdio.h>

#include <media_testing/Clips.h>

int main() {
  std::string error;
  std::string path = media_testing::RealClip(media_testing::kImageioRealShort, &error);
  printf("%s\n", path.empty() ? error.c_str() : ("real clip " + path).c_str());
  return 0;
}
