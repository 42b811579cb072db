// frama_demo: decodes an H.264 clip through one of the two decoder libraries
// (loaded at run time through its plain factory exports) onto a stand-in
// window, prints the frame rate, compares every shown frame with ffmpeg's
// decoding of the clip and writes a contact sheet of the shown frames as PNG.
// Exits 1 when a shown frame differs from ffmpeg's or one is missing.
//
//   frama_demo <libFrama16.so|libFrama9.so> <clip.h264> <sheet.png> [width height]

#include <dlfcn.h>
#include <semaphore.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "FramaInterface.h"
#include "media_testing/Clips.h"
#include "media_testing/FrameFiles.h"
#include "media_testing/TestWindow.h"

namespace {

std::atomic<int> gFrames{0};

int OnOutput(void*, void*, unsigned, void*, void*) {
  ++gFrames;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: frama_demo <library> <clip.h264> <sheet.png> [width height]\n");
    return 2;
  }
  const int width = argc > 5 ? atoi(argv[4]) : 320;
  const int height = argc > 5 ? atoi(argv[5]) : 240;
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  auto create = reinterpret_cast<CFramaInterface* (*)(int)>(dlsym(lib, "createFramaInterface"));
  auto destroy = reinterpret_cast<void (*)(IFramaWrapper*)>(dlsym(lib, "destroyFramaInterface"));
  if (create == nullptr || destroy == nullptr) {
    fprintf(stderr, "%s lacks the factory exports\n", argv[1]);
    return 1;
  }
  media_testing::WindowOptions options;
  options.keepPixels = true;
  options.width = width;
  options.height = height;
  auto window = media_testing::CreateTestWindow(options);

  IFramaWrapper* decoder = create(0);
  if (decoder->createDecoder(width, height) != 1) {
    fprintf(stderr, "no decoder (error %d)\n", decoder->getLastError());
    destroy(decoder);
    return 1;
  }
  decoder->registerOutputCallback(reinterpret_cast<void*>(&OnOutput), nullptr);
  decoder->semInit();
  auto start = std::chrono::steady_clock::now();
  if (decoder->createRender(nullptr, nullptr, media_testing::SurfaceToken(window.get()), width,
                            height) != 1) {
    fprintf(stderr, "cannot start decoding\n");
    destroy(decoder);
    return 1;
  }
  long long ts = 0;
  for (auto& unit : media_testing::ReadAccessUnits(argv[2])) {
    int rc;
    while ((rc = decoder->sendInputData(unit.data(), static_cast<int>(unit.size()), ts)) == -1) {
      decoder->semWait();
    }
    if (rc != 0) fprintf(stderr, "access unit refused: %d\n", rc);
    ts += 40000;
  }
  while (decoder->sendInputData(nullptr, 0, 0) == -1) decoder->semWait();
  // Decoder first: it waits for the last frame, which the OMX renderer of
  // libFrama9 must still be there to show.
  decoder->destroyDecoder();
  decoder->destroyRender();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  destroy(decoder);

  std::vector<media_testing::ShownFrame> shown = media_testing::ShownFrames(window.get());
  printf("%s: %d frames decoded, %zu shown in %.2f s = %.1f fps\n", argv[1], gFrames.load(),
         shown.size(), seconds, shown.size() / (seconds > 0 ? seconds : 1));
  if (!shown.empty()) {
    printf("first frame %dx%d md5 %s (%s)\n", shown[0].width, shown[0].height,
           shown[0].md5.c_str(), shown[0].via.c_str());
  }
  std::string error;
  std::vector<std::string> reference = media_testing::FfmpegFrameMd5(argv[2], &error);
  size_t match = 0;
  for (size_t i = 0; i < shown.size() && i < reference.size(); i++) {
    if (shown[i].md5 == reference[i]) {
      ++match;
    } else {
      printf("shown frame %zu md5 %s, ffmpeg's %s\n", i, shown[i].md5.c_str(), reference[i].c_str());
    }
  }
  bool same = !reference.empty() && match == reference.size() && shown.size() == reference.size();
  printf("%zu of %zu shown frames equal ffmpeg's (%zu shown)%s%s\n", match, reference.size(),
         shown.size(), error.empty() ? "" : ": ", error.c_str());
  if (!media_testing::WriteContactSheet(argv[3], shown, 5, 128)) {
    fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  printf("contact sheet: %s\n", argv[3]);
  return same ? 0 : 1;
}
