// What the OMX path of the media stand-in costs: a 1280x720 clip decoded
// through the service and the emulated component (shared-memory output,
// the client only counting pictures) against
// the same clip decoded with libavcodec directly, in one run.

#include <stdio.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <media_testing/Clips.h>

#include "../common/PaddedUnit.h"
#include "MonotonicClock.h"
#include "OmxTestClient.h"

namespace {

// Decodes every access unit with libavcodec alone and returns the number of frames that come out;
// return codes from opening and sending are not checked.
int DecodeDirect(const std::vector<std::vector<uint8_t>>& units) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  // One decoding thread, so libavcodec's own threading does not change the comparison.
  ctx->thread_count = 1;
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  PaddedUnit padded;
  int frames = 0;
  // Runs one pass past the last unit: for 120 units, iterations 0 to 119 send units and iteration
  // 120 sends the null packet that flushes the frames the decoder still holds.
  for (size_t i = 0; i <= units.size(); i++) {
    if (i < units.size()) {
      // Copies the unit into a zero-padded buffer, since libavcodec reads past the end of a
      // packet.
      padded.Set(pkt, units[i]);
      avcodec_send_packet(ctx, pkt);
    } else {
      avcodec_send_packet(ctx, nullptr);
    }
    while (avcodec_receive_frame(ctx, frame) == 0) frames++;
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return frames;
}

}  // namespace

int main() {
  media_testing::ClipRecipe recipe;
  recipe.width = 1280;
  recipe.height = 720;
  recipe.frames = 120;
  // With B-frames, the decoder holds pictures back for reordering, so some frames come out only at
  // the flush.
  recipe.bframes = 2;
  std::string error;
  std::string clip = media_testing::MakeClip(recipe, &error);
  if (clip.empty()) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<std::vector<uint8_t>> units = media_testing::ReadAccessUnits(clip);

  media_tests::DecodeOptions o;
  o.clip = clip;
  o.configWidth = 1280;
  o.configHeight = 720;
  o.checksums = false;
  // Both timings cover the whole decode, setup and teardown included: the OMX path first, then
  // libavcodec.
  double t0 = MonotonicSeconds();
  media_tests::DecodeResult r = media_tests::DecodeClip(o);
  double omx = MonotonicSeconds() - t0;
  t0 = MonotonicSeconds();
  int direct = DecodeDirect(units);
  double av = MonotonicSeconds() - t0;
  // The OMX result is checked only after both decodes have run.
  if (!r.ok) {
    fprintf(stderr, "OMX path failed: %s\n", r.error.c_str());
    return 1;
  }
  // The OMX frame count is the size of r.md5; a ratio below 1 means the OMX path is slower than
  // libavcodec alone.
  double omxFps = r.md5.size() / omx, avFps = direct / av;
  printf("1280x720, %zu access units\n", units.size());
  printf("OMX service + emulated component: %zu frames in %.3f s = %.1f fps\n", r.md5.size(), omx, omxFps);
  printf("libavcodec directly:              %d frames in %.3f s = %.1f fps\n", direct, av, avFps);
  printf("ratio: %.2f\n", omxFps / avFps);
  return 0;
}
