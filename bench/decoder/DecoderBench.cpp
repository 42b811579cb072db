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
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "OmxPublicInterface.h"
#include "media_testing/Clips.h"
#include "media_testing/TestWindow.h"

namespace {

using Clock = std::chrono::steady_clock;
using Units = std::vector<std::vector<uint8_t>>;

std::mutex gMutex;
std::condition_variable gInput;
int gFrames = 0;

int OnInput(void*, void*) {
  std::lock_guard<std::mutex> hold(gMutex);
  gInput.notify_all();
  return 0;
}

int OnOutput(void*, void*, unsigned, void*, void*) {
  ++gFrames;  // output thread only
  return 1;
}

void WaitInput() {
  std::unique_lock<std::mutex> lock(gMutex);
  gInput.wait_for(lock, std::chrono::milliseconds(5));
}

// Seconds to decode all units through the library; -1 on failure.
double DecodeThroughLibrary(const Units& units, int* frames) {
  auto window = media_testing::CreateTestWindow();
  int err = 0;
  void* h = decoder_create(&err, nullptr);
  if (h == nullptr) {
    fprintf(stderr, "decoder_create failed: %d (%s)\n", err, resultDescription(err));
    return -1;
  }
  omx_interface_register_input_callback(h, OnInput, nullptr);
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
      WaitInput();
    }
    ts += 40000;
  }
  while (omx_interface_send_end_of_input_flag(h, 0) == -1) WaitInput();
  rc = omx_interface_deinit(h);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  omx_interface_destroy(h);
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
  media_testing::ClipSpec spec;
  spec.width = 1280;
  spec.height = 720;
  spec.frames = argc > 1 ? atoi(argv[1]) : 120;
  std::string error;
  std::string clip = media_testing::MakeClip(spec, &error);
  if (clip.empty()) {
    fprintf(stderr, "cannot make the clip: %s\n", error.c_str());
    return 1;
  }
  Units units = media_testing::ReadAccessUnits(clip);
  int libFrames = 0, avFrames = 0;
  double lib = DecodeThroughLibrary(units, &libFrames);
  double av = DecodeWithAvcodec(units, &avFrames);
  if (lib <= 0 || av <= 0) {
    fprintf(stderr, "decoding failed (library %.3f s, libavcodec %.3f s)\n", lib, av);
    return 1;
  }
  double libFps = libFrames / lib, avFps = avFrames / av;
  printf("clip: 1280x720, %zu access units\n", units.size());
  printf("libFrama16 + stand-in: %d frames in %.3f s = %.1f fps\n", libFrames, lib, libFps);
  printf("libavcodec directly:   %d frames in %.3f s = %.1f fps\n", avFrames, av, avFps);
  printf("ratio (library / libavcodec): %.3f\n", libFps / avFps);
  return 0;
}
