// Decoding speed of the whole library path against libavcodec alone, in the
// same run: a 1280x720 H.264 clip decoded through libFrama16 and the media
// stand-in (which itself decodes with libavcodec) into a stand-in window,
// then the same access units straight through libavcodec. Prints frames per
// second of both and their ratio: what the wrapper and platform path cost.
//
//   decoder_bench [frames]   (default 120)

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "OmxPublicInterface.h"
#include "media_testing/Clips.h"
#include "media_testing/TestWindow.h"

namespace {

using Clock = std::chrono::steady_clock;
using Units = std::vector<std::vector<uint8_t>>;

int gFrames = 0;
int gShow = 1;  // what the output callback answers

int OnOutput(void*, void*, unsigned, void*, void*) {
  ++gFrames;  // output thread only
  return gShow;
}


// Seconds to decode all units through the library; -1 on failure. With
// show false every frame is declined (no window queue, so no stand-in
// compositor work such as its per-frame MD5).
double DecodeThroughLibrary(const Units& units, int* frames, bool show) {
  gShow = show ? 1 : 0;
  auto window = media_testing::CreateTestWindow();
  int err = 0;
  void* h = decoder_create(&err, nullptr);
  if (h == nullptr) {
    fprintf(stderr, "decoder_create failed: %d (%s)\n", err, resultDescription(err));
    return -1;
  }
  omx_setup_input_semaphore(h);  // a returned input buffer posts the semaphore
  omx_interface_register_output_callback(h, OnOutput, nullptr);
  setNativeWindow(h, nullptr, nullptr, media_testing::SurfaceToken(window.get()));
  gFrames = 0;
  auto start = Clock::now();
  int rc = omx_interface_init(h, 1280, 720);
  if (rc != 0) {
    fprintf(stderr, "omx_interface_init failed: %d\n", rc);
    omx_interface_deinit(h);
    omx_interface_destroy(h);
    return -1;
  }
  long long ts = 0;
  for (const auto& unit : units) {
    while ((rc = omx_interface_send_input_data(h, const_cast<uint8_t*>(unit.data()),
                                               static_cast<unsigned>(unit.size()), ts)) == -1) {
      omx_sem_wait();
    }
    ts += 40000;
  }
  while (omx_interface_send_end_of_input_flag(h, 0) == -1) omx_sem_wait();
  rc = omx_interface_deinit(h);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  omx_interface_destroy(h);
  omx_teardown_input_semaphore();
  *frames = gFrames;
  return rc == 0 ? seconds : -1;
}

// Seconds to decode all units with libavcodec directly; -1 on failure.
double DecodeWithAvcodec(const Units& units, int* frames) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (ctx == nullptr || avcodec_open2(ctx, codec, nullptr) < 0) return -1;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int count = 0;
  auto start = Clock::now();
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) ++count;
  };
  for (const auto& unit : units) {
    av_new_packet(pkt, static_cast<int>(unit.size()));
    memcpy(pkt->data, unit.data(), unit.size());
    avcodec_send_packet(ctx, pkt);
    av_packet_unref(pkt);
    drain();
  }
  avcodec_send_packet(ctx, nullptr);
  drain();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  *frames = count;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  media_testing::ClipRecipe recipe;
  recipe.width = 1280;
  recipe.height = 720;
  recipe.frames = argc > 1 ? atoi(argv[1]) : 120;
  std::string error;
  std::string clip = media_testing::MakeClip(recipe, &error);
  if (clip.empty()) {
    fprintf(stderr, "cannot make the clip: %s\n", error.c_str());
    return 1;
  }
  Units units = media_testing::ReadAccessUnits(clip);
  int libFrames = 0, hiddenFrames = 0, avFrames = 0;
  double lib = DecodeThroughLibrary(units, &libFrames, true);
  double hidden = DecodeThroughLibrary(units, &hiddenFrames, false);
  double av = DecodeWithAvcodec(units, &avFrames);
  if (lib <= 0 || hidden <= 0 || av <= 0) {
    fprintf(stderr, "decoding failed (library %.3f s / %.3f s, libavcodec %.3f s)\n", lib, hidden, av);
    return 1;
  }
  double libFps = libFrames / lib, hiddenFps = hiddenFrames / hidden, avFps = avFrames / av;
  printf("clip: 1280x720, %zu access units\n", units.size());
  printf("libFrama16 + stand-in, frames shown:    %d frames in %.3f s = %.1f fps\n", libFrames,
         lib, libFps);
  printf("libFrama16 + stand-in, frames declined: %d frames in %.3f s = %.1f fps\n",
         hiddenFrames, hidden, hiddenFps);
  printf("libavcodec directly:                    %d frames in %.3f s = %.1f fps\n", avFrames, av,
         avFps);
  printf("ratio shown / libavcodec:    %.3f (includes the stand-in window's MD5 of every frame)\n",
         libFps / avFps);
  printf("ratio declined / libavcodec: %.3f\n", hiddenFps / avFps);
  return 0;
}
