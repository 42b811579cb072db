// What the library path costs per frame against libavcodec alone, at 720p
// and 1080p, and how much of that is the library's own. Each run decodes the
// same clip five ways:
//
//   libavcodec     the access units straight through libavcodec (yuv420p
//                  left in its own pool);
//   stand-in       the media stand-in's emulated decoder driven by a minimal
//                  OMX client (plain output buffers, each refilled at once):
//                  libavcodec plus what emulating the hardware costs (the
//                  stream parser, the picture written into the output
//                  buffer, the messages);
//   declined       libFrama16 over the media stand-in, every frame declined
//                  by the output callback (no window work at all);
//   shown          every frame shown on a stand-in window that does not
//                  checksum what it shows;
//   shown+md5      the same on a window that takes the MD5 of every frame
//                  (the tests' window; for reference only).
//
// Only the steady state is timed, the same way on both sides: from handing
// over access unit kWarmUp to the last frame coming out, for the frames of
// the units from kWarmUp on. Creation, init and teardown are outside it, and
// so are one-time costs of the first frames (libavcodec filling its picture
// pool, the output port's reconfiguration for a picture of 1080 rows coded
// as 1088, first touches of new memory). Work left over from the frames
// before kWarmUp (pictures still in the pipeline) counts against the
// library.
// Wall time and the process's CPU time (all threads) are taken; the CPU
// time is what the frames cost, whatever else the machine runs. The ways
// take turns within each run, and the medians of the runs are printed.
//
// The library's own cost is held to the stand-in alone: "library path,
// declined, against the stand-in alone" is the stand-in's CPU time per
// frame over the declined way's (1.0: the library costs nothing; the
// target is 0.97 or more).
//
// Seeking: at 720p, the time from omx_interface_flush to the first frame
// shown after it, units from the next IDR sent as fast as input buffers
// come back (median of the seeks of each run).
//
//   decoder_bench [runs] [frames] [way] [height]
//   (default 5 runs of 120 frames, every way, 720 and 1080 rows)

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "../common/CpuClock.h"
#include "../common/PaddedUnit.h"
#include "MonotonicClock.h"
#include "OmxPublicInterface.h"
#include "OmxTestClient.h"
#include "media_testing/Clips.h"
#include "media_testing/TestWindow.h"

namespace {

using Units = std::vector<std::vector<uint8_t>>;

// Access units (one frame each) before the timed part.
constexpr int kWarmUp = 20;

struct Clocks {
  double wall = 0;  // seconds, monotonic
  double cpu = 0;   // seconds of CPU used by the whole process
};

Clocks Now() { return Clocks{MonotonicSeconds(), ProcessCpuSeconds()}; }

// One decoding: seconds of wall and CPU time for the `frames` frames after
// the warm-up.
struct Sample {
  double wall = 0;
  double cpu = 0;
  int frames = 0;
};

enum class Way { kAvcodec, kStandIn, kDeclined, kShown, kShownMd5 };
constexpr int kWays = 5;
const char* const kWayNames[] = {"libavcodec", "stand-in", "declined", "shown", "shown+md5"};

// What the output thread sees; the clocks are read at the last frame.
struct OutputState {
  std::atomic<int> frames{0};
  int expected = 0;
  int answer = 1;
  Clocks last;
};

int OnOutput(void*, void*, unsigned, void*, void* user) {
  OutputState* s = static_cast<OutputState*>(user);
  if (++s->frames == s->expected) s->last = Now();
  return s->answer;
}

bool DecodeThroughLibrary(const Units& units, int width, int height, Way way, int expected,
                          Sample* out) {
  media_testing::WindowOptions options;
  options.checksums = way == Way::kShownMd5;
  auto window = media_testing::CreateTestWindow(options);
  int err = 0;
  void* h = decoder_create(&err, nullptr);
  if (h == nullptr) {
    fprintf(stderr, "decoder_create failed: %d (%s)\n", err, resultDescription(err));
    return false;
  }
  OutputState state;
  state.expected = expected;
  state.answer = way == Way::kDeclined ? 0 : 1;
  omx_setup_input_semaphore(h);  // a returned input buffer posts the semaphore
  omx_interface_register_output_callback(h, OnOutput, &state);
  setNativeWindow(h, nullptr, nullptr, media_testing::SurfaceToken(window.get()));
  // As the wrapper does: the size rounded up to 16.
  int rc = omx_interface_init(h, (width + 15) / 16 * 16, (height + 15) / 16 * 16);
  bool ok = rc == 0;
  if (ok) {
    long long ts = 0;
    Clocks start;
    for (const auto& unit : units) {
      if (ts == kWarmUp * 40000LL) start = Now();
      while ((rc = omx_interface_send_input_data(h, const_cast<uint8_t*>(unit.data()),
                                                 static_cast<unsigned>(unit.size()), ts)) == -1) {
        omx_sem_wait();
      }
      if (rc != 0) {
        fprintf(stderr, "%s: access unit refused: %d\n", kWayNames[(int)way], rc);
        break;
      }
      ts += 40000;
    }
    int end;
    while ((end = omx_interface_send_end_of_input_flag(h, 0)) == -1) omx_sem_wait();
    // deInit returns once the last frame is out (or at once after an error).
    int stopped = omx_interface_deinit(h);
    if (rc == 0) rc = end != 0 ? end : stopped;
    ok = rc == 0 && state.frames.load() == expected;
    out->wall = state.last.wall - start.wall;
    out->cpu = state.last.cpu - start.cpu;
    out->frames = state.frames.load() - kWarmUp;
  } else {
    fprintf(stderr, "omx_interface_init failed: %d\n", rc);
    omx_interface_deinit(h);
  }
  omx_interface_destroy(h);
  omx_teardown_input_semaphore();
  if (!ok) fprintf(stderr, "%s: %d of %d frames, result %d\n", kWayNames[(int)way],
                   state.frames.load(), expected, rc);
  return ok;
}

bool DecodeThroughStandIn(const std::string& clip, int width, int height, int expected,
                          Sample* out) {
  Clocks start, last;
  media_tests::DecodeOptions o;
  o.clip = clip;
  o.configWidth = (width + 15) / 16 * 16;
  o.configHeight = (height + 15) / 16 * 16;
  o.mode = media_tests::OutputMode::kUseBuffer;
  o.checksums = false;
  o.onUnit = [&](size_t i) {
    if (i == kWarmUp) start = Now();
  };
  o.onPicture = [&](size_t n) {
    if (n == static_cast<size_t>(expected)) last = Now();
  };
  media_tests::DecodeResult r = media_tests::DecodeClip(o);
  if (!r.ok || r.timestamps.size() != static_cast<size_t>(expected)) {
    fprintf(stderr, "stand-in: %s (%zu of %d frames)\n", r.error.c_str(), r.timestamps.size(),
            expected);
    return false;
  }
  out->wall = last.wall - start.wall;
  out->cpu = last.cpu - start.cpu;
  out->frames = expected - kWarmUp;
  return true;
}

bool DecodeWithAvcodec(const Units& units, Sample* out) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (ctx == nullptr) return false;
  ctx->thread_count = 1;  // as the stand-in's component decodes
  if (avcodec_open2(ctx, codec, nullptr) < 0) return false;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  PaddedUnit padded;
  int count = 0;
  Clocks warm;
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) ++count;
  };
  for (size_t i = 0; i < units.size(); ++i) {
    const auto& unit = units[i];
    if (i == kWarmUp) warm = Now();
    padded.Set(pkt, unit);
    avcodec_send_packet(ctx, pkt);
    drain();
  }
  avcodec_send_packet(ctx, nullptr);
  drain();
  Clocks end = Now();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  out->wall = end.wall - warm.wall;
  out->cpu = end.cpu - warm.cpu;
  out->frames = count - kWarmUp;
  return count > kWarmUp;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

double LoadAverage() {
  double load = -1;
  FILE* f = fopen("/proc/loadavg", "r");
  if (f != nullptr) {
    if (fscanf(f, "%lf", &load) != 1) load = -1;
    fclose(f);
  }
  return load;
}

// One way once; false on failure. `total` is the number of frames the clip has.
bool RunWay(Way way, const std::string& clip, const Units& units, int width, int height, int total,
            Sample* s) {
  switch (way) {
    case Way::kAvcodec:
      if (!DecodeWithAvcodec(units, s)) return false;
      break;
    case Way::kStandIn:
      if (!DecodeThroughStandIn(clip, width, height, total, s)) return false;
      break;
    default:
      if (!DecodeThroughLibrary(units, width, height, way, total, s)) return false;
      break;
  }
  if (s->frames != total - kWarmUp) {
    fprintf(stderr, "%s: %d frames timed, not %d\n", kWayNames[(int)way], s->frames,
            total - kWarmUp);
    return false;
  }
  return true;
}

bool RunSize(int width, int height, int frames, int runs, const std::vector<Way>& ways) {
  media_testing::ClipRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.frames = frames;
  std::string error;
  std::string clip = media_testing::MakeClip(recipe, &error);
  if (clip.empty()) {
    fprintf(stderr, "cannot make the clip: %s\n", error.c_str());
    return false;
  }
  Units units = media_testing::ReadAccessUnits(clip);  // one frame each (no B-frames)
  const int total = static_cast<int>(units.size());
  std::vector<double> wall[kWays], cpu[kWays];
  for (int run = 0; run < runs; ++run) {
    for (Way way : ways) {
      Sample s;
      if (!RunWay(way, clip, units, width, height, total, &s)) return false;
      wall[(int)way].push_back(s.wall / s.frames);
      cpu[(int)way].push_back(s.cpu / s.frames);
    }
  }
  printf("%dx%d, %d frames (%d timed), median of %d runs (load average now %.2f)\n", width,
         height, total, total - kWarmUp, runs, LoadAverage());
  printf("  %-11s %10s %10s %9s %12s %11s\n", "way", "wall ms/f", "CPU ms/f", "wall fps",
         "wall ratio", "CPU ratio");
  const bool haveAv = !cpu[(int)Way::kAvcodec].empty();
  const double avWall = Median(wall[(int)Way::kAvcodec]), avCpu = Median(cpu[(int)Way::kAvcodec]);
  for (Way way : ways) {
    const double mw = Median(wall[(int)way]), mc = Median(cpu[(int)way]);
    printf("  %-11s %10.3f %10.3f %9.1f", kWayNames[(int)way], mw * 1e3, mc * 1e3, 1 / mw);
    if (haveAv) printf(" %12.3f %11.3f", avWall / mw, avCpu / mc);
    printf("\n");
  }
  if (ways.size() == kWays) {
    const double standIn = Median(cpu[(int)Way::kStandIn]);
    const double declined = Median(cpu[(int)Way::kDeclined]);
    const double shown = Median(cpu[(int)Way::kShown]);
    printf("  CPU per frame: emulating the hardware %.3f ms, the library's own %.3f ms "
           "(declined; %.3f ms with frames shown); the window's checksum %.3f ms\n",
           (standIn - avCpu) * 1e3, (declined - standIn) * 1e3, (shown - standIn) * 1e3,
           (Median(cpu[(int)Way::kShownMd5]) - shown) * 1e3);
    printf("  library path, declined, against the stand-in alone: %.3f (CPU; target >= 0.97)\n",
           standIn / declined);
  }
  return true;
}

// What the output thread sees during seeks: the time of the first frame
// offered after the flush.
struct SeekState {
  std::atomic<bool> armed{false};
  std::atomic<bool> seen{false};
  double at = 0;
};

int OnSeekOutput(void*, void*, unsigned, void*, void* user) {
  SeekState* s = static_cast<SeekState*>(user);
  if (s->armed.load() && !s->seen.load()) {
    s->at = Now().wall;
    s->seen.store(true);
  }
  return 1;
}

bool SendUnit(void* h, const std::vector<uint8_t>& unit, long long ts) {
  int rc;
  while ((rc = omx_interface_send_input_data(h, const_cast<uint8_t*>(unit.data()),
                                             static_cast<unsigned>(unit.size()), ts)) == -1) {
    omx_sem_wait();
  }
  return rc == 0;
}

// Seeks within one decoder onto a window that does not checksum: each seek
// flushes, then sends units from an IDR until a frame is shown. Appends the
// flush-to-first-frame times in seconds; false on failure.
bool MeasureSeeks(const Units& units, int gop, int width, int height, std::vector<double>* out) {
  media_testing::WindowOptions options;
  options.checksums = false;
  auto window = media_testing::CreateTestWindow(options);
  int err = 0;
  void* h = decoder_create(&err, nullptr);
  if (h == nullptr) return false;
  SeekState state;
  omx_setup_input_semaphore(h);
  omx_interface_register_output_callback(h, OnSeekOutput, &state);
  setNativeWindow(h, nullptr, nullptr, media_testing::SurfaceToken(window.get()));
  bool ok = omx_interface_init(h, width, height) == 0;
  for (int i = 0; ok && i < kWarmUp; ++i) ok = SendUnit(h, units[i], i * 40000LL);
  const int idrs = static_cast<int>(units.size()) / gop;
  for (int k = 0; ok && k < 6; ++k) {
    const int idr = ((k * 7 + 3) % idrs) * gop;  // a different place each time
    state.seen.store(false);
    state.armed.store(true);
    const double start = Now().wall;
    ok = omx_interface_flush(h) == 0;
    for (int i = idr; ok && !state.seen.load() && i < static_cast<int>(units.size()); ++i) {
      ok = SendUnit(h, units[i], i * 40000LL);
    }
    for (int spin = 0; ok && !state.seen.load() && spin < 2000; ++spin) usleep(1000);
    ok = ok && state.seen.load();
    if (ok) out->push_back(state.at - start);
    state.armed.store(false);
  }
  int end;
  while ((end = omx_interface_send_end_of_input_flag64(h, 0)) == -1) omx_sem_wait();
  if (omx_interface_deinit(h) != 0 || end != 0) ok = false;
  omx_interface_destroy(h);
  omx_teardown_input_semaphore();
  return ok;
}

bool RunSeeks(int runs) {
  media_testing::ClipRecipe recipe;
  recipe.width = 1280;
  recipe.height = 720;
  recipe.frames = 120;
  recipe.gop = 12;
  std::string error;
  std::string clip = media_testing::MakeClip(recipe, &error);
  if (clip.empty()) {
    fprintf(stderr, "cannot make the seek clip: %s\n", error.c_str());
    return false;
  }
  Units units = media_testing::ReadAccessUnits(clip);
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    if (!MeasureSeeks(units, recipe.gop, 1280, 720, &times)) {
      fprintf(stderr, "seek run %d failed\n", r);
      return false;
    }
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  printf("seek, 1280x720: flush to the first frame shown after it, median %.2f ms, "
         "fastest %.2f ms, slowest %.2f ms (%zu seeks, load average %.2f)\n",
         Median(times) * 1e3, sorted.front() * 1e3, sorted.back() * 1e3, times.size(),
         LoadAverage());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? atoi(argv[1]) : 5;
  const int frames = argc > 2 ? atoi(argv[2]) : 120;
  std::vector<Way> ways;
  for (int w = 0; w < kWays; ++w) {
    if (argc <= 3 || strcmp(argv[3], kWayNames[w]) == 0) ways.push_back(static_cast<Way>(w));
  }
  const int height = argc > 4 ? atoi(argv[4]) : 0;
  if (runs <= 0 || frames <= 2 * kWarmUp || ways.empty()) {
    fprintf(stderr, "usage: decoder_bench [runs] [frames > %d] [way] [720|1080]\n",
            2 * kWarmUp);
    return 2;
  }
  printf("ratio: libavcodec's time per frame / the way's (1.0 = as fast as libavcodec alone)\n");
  if (height != 1080 && !RunSize(1280, 720, frames, runs, ways)) return 1;
  if (height != 720 && !RunSize(1920, 1080, frames, runs, ways)) return 1;
  if (ways.size() == kWays && height != 1080 && !RunSeeks(runs)) return 1;
  return 0;
}
