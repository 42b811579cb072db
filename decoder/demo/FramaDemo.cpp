// frama_demo: plays an H.264 clip through one of the two decoder libraries
// (loaded at run time through its plain factory exports) onto a stand-in
// window, the way a media player drives the decoder: Annex-B access units in,
// frames out through the output callback. Prints the frame rate, compares
// every shown frame with ffmpeg's decoding of the clip and can write a
// contact sheet of the shown frames and their checksums. Run with --help for
// the command line.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "ClipInput.h"
#include "FramaInterface.h"
#include "media_testing/Clips.h"
#include "media_testing/FrameFiles.h"
#include "media_testing/TestWindow.h"

namespace {

// Printed to stdout by --help; the exit statuses it lists are the ones Parse and main return.
const char kUsage[] =
    "usage: frama_demo [options] LIBRARY INPUT [SHEET.png [WIDTH HEIGHT]]\n"
    "Decodes an H.264 clip through a decoder library onto a stand-in window, as a\n"
    "media player would, and checks every shown frame against ffmpeg's decoding.\n"
    "\n"
    "  LIBRARY       libFrama16.so (native window) or libFrama9.so (OMX renderer)\n"
    "  INPUT         H.264 as an Annex-B elementary stream (.h264), or an MP4 or MKV\n"
    "                file with an H.264 video track (demuxed with libavformat and\n"
    "                converted to Annex-B access units by h264_mp4toannexb)\n"
    "  SHEET.png     write a contact sheet of the shown frames there\n"
    "  WIDTH HEIGHT  size to start the decoder at (default: the size the input\n"
    "                declares, else 320 240); a stream of another size makes the\n"
    "                decoder reconfigure its output\n"
    "\n"
    "options:\n"
    "  --md5 FILE    write the MD5 of every shown frame (I420 planes), one a line\n"
    "  --no-check    do not compare the shown frames with ffmpeg's\n"
    "  -f, --force   overwrite SHEET.png and the --md5 file when they exist\n"
    "  -h, --help    this text\n"
    "\n"
    "The stand-in platform's own log (a handset's logcat: the wrapper's \"Frama\"\n"
    "lines and others) is kept off stderr unless PLATFORM_LOG_STDERR=1;\n"
    "PLATFORM_LOG_FILE=FILE keeps it in FILE. The decoder's diagnostics go to\n"
    "framalog.\n"
    "\n"
    "Exit status: 0 when every frame was shown and equals ffmpeg's (or --no-check\n"
    "and at least one frame shown), 1 when not or on a failure, 2 for a wrong\n"
    "command line. Progress goes to stderr every 2 seconds.\n";

// The stand-in platform writes its log (a handset's logcat) to stderr unless
// PLATFORM_LOG_STDERR=0, and starts while its libraries initialise, before
// main. When the variable is not set, stderr is parked on /dev/null from the
// executable's .preinit_array (which runs before any library initialiser)
// until main sets the variable and takes stderr back.
int gSavedStderr = -1;
// Called with argc, argv and envp as a .preinit_array entry, so it reads the environment array
// directly; any PLATFORM_LOG_STDERR setting, whatever its value, leaves stderr alone.
void ParkStderr(int, char**, char** envp) {
  for (char** e = envp; *e != nullptr; ++e) {
    if (strncmp(*e, "PLATFORM_LOG_STDERR=", 20) == 0) return;
  }
  int null = open("/dev/null", O_WRONLY);
  if (null < 0) return;
  // Keeps a duplicate of the real stderr for QuietPlatformLog to restore; if dup fails, stderr is
  // not redirected at all.
  gSavedStderr = dup(2);
  if (gSavedStderr >= 0) dup2(null, 2);
  // Descriptor 2 now refers to /dev/null, so the extra descriptor is no longer needed.
  close(null);
}
// The used attribute keeps this otherwise unreferenced pointer from being discarded at link time.
__attribute__((section(".preinit_array"), used)) void (*const kParkStderr)(int, char**,
                                                                         char**) = &ParkStderr;

// Does nothing when stderr was never parked: the variable was already set, or /dev/null or dup
// failed.
void QuietPlatformLog() {
  if (gSavedStderr < 0) return;
  // Set before stderr comes back, so the platform log stays off the restored stderr from here on.
  setenv("PLATFORM_LOG_STDERR", "0", 1);
  dup2(gSavedStderr, 2);
  close(gSavedStderr);
  gSavedStderr = -1;
}

// Incremented in OnOutput and read by Feed for progress and by main for the summary, all through
// atomic operations.
std::atomic<int> gFrames{0};

// Counts every decoded frame and returns 1, ignoring all its arguments.
int OnOutput(void*, void*, unsigned, void*, void*) {
  ++gFrames;
  return 1;
}

struct Options {
  std::string library, input, sheet, md5;
  int width = 0, height = 0;  // 0: from the input
  bool check = true;
  bool force = false;
};

int CommandLineError(const std::string& line) {
  fprintf(stderr, "frama_demo: %s\n", line.c_str());
  return 2;
}

// Accepts only a base-10 whole number with nothing after it, from 16 to 4096; "320x" or "8" are
// refused and *value stays unchanged.
bool ParseSize(const char* text, int* value) {
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 16 || v > 4096) return false;
  *value = static_cast<int>(v);
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// 0 to go on, else the exit status (after --help, or a wrong command line).
int Parse(int argc, char** argv, Options* o, bool* done) {
  std::vector<std::string> positional;
  // Cleared by "--", after which every argument, even one starting with '-', is positional.
  bool options = true;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "-h" || a == "--help")) {
      fputs(kUsage, stdout);
      *done = true;
      return 0;
    } else if (options && (a == "-f" || a == "--force")) {
      o->force = true;
    } else if (options && a == "--no-check") {
      o->check = false;
    } else if (options && a == "--md5") {
      if (i + 1 >= argc) return CommandLineError("--md5 needs a file to write the checksums to");
      o->md5 = argv[++i];
    } else if (options && a.size() > 1 && a[0] == '-') {
      fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2) {
    return CommandLineError("expected a decoder library and an input clip: frama_demo [options] "
                            "LIBRARY INPUT [SHEET.png [WIDTH HEIGHT]]");
  }
  // Two, three or five positionals are allowed; four would give WIDTH without HEIGHT.
  if (positional.size() == 4 || positional.size() > 5) {
    return CommandLineError("expected LIBRARY INPUT [SHEET.png [WIDTH HEIGHT]], got " +
                            std::to_string(positional.size()) + " arguments");
  }
  o->library = positional[0];
  o->input = positional[1];
  // Names ending in .so, or containing .so. as a versioned library name does, count as libraries.
  auto library = [](const std::string& p) {
    return (p.size() > 3 && p.compare(p.size() - 3, 3, ".so") == 0) ||
           p.find(".so.") != std::string::npos;
  };
  // Only a clearly swapped pair is caught: the input looks like a library while the library does
  // not.
  if (library(o->input) && !library(o->library)) {
    return CommandLineError("expected the library first, then the clip: frama_demo [options] " +
                            o->input + " " + o->library + " ...");
  }
  if (positional.size() > 2) o->sheet = positional[2];
  if (positional.size() == 5) {
    if (!ParseSize(positional[3].c_str(), &o->width) ||
        !ParseSize(positional[4].c_str(), &o->height)) {
      return CommandLineError("WIDTH and HEIGHT must be whole numbers from 16 to 4096, not \"" +
                              positional[3] + "\" \"" + positional[4] + "\"");
    }
  }
  // Checked before any work, so an existing sheet or checksum file is never touched without
  // --force.
  for (const std::string* out : {&o->sheet, &o->md5}) {
    if (!out->empty() && !o->force && Exists(*out)) {
      return CommandLineError(*out + " exists; give --force to overwrite it");
    }
  }
  return 0;
}

// Removes a temporary file when it goes.
struct TemporaryFile {
  std::string path;
  ~TemporaryFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

bool WriteMd5s(const std::string& path, const std::vector<media_testing::ShownFrame>& shown) {
  FILE* f = fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  bool ok = true;
  for (const media_testing::ShownFrame& frame : shown) {
    // After the first failed write, ok stays false and the remaining frames are skipped.
    ok = ok && fprintf(f, "%s\n", frame.md5.c_str()) > 0;
  }
  // fclose is evaluated first, so the file is closed even when a write failed.
  return fclose(f) == 0 && ok;
}

// Feeds every access unit, then end of stream; the number of units sent.
// Shows progress on stderr every 2 seconds.
// Each unit also goes to `copy` when given.
long Feed(IFramaWrapper* decoder, ClipInput* input, FILE* copy, int* refusedCode, long* refused) {
  auto lastProgress = std::chrono::steady_clock::now();
  long sent = 0;
  AccessUnit unit;
  while (input->Next(&unit)) {
    // Every unit the input hands out is copied, refused or not, so ffmpeg's reference decodes the
    // same bytes the decoder was given.
    if (copy != nullptr) fwrite(unit.bytes.data(), 1, unit.bytes.size(), copy);
    int rc;
    while ((rc = decoder->sendInputData(unit.bytes.data(), static_cast<int>(unit.bytes.size()),
                                        unit.timestampUs)) == -1) {
      decoder->semWait();  // no free input buffer: wait until one comes back
    }
    // Only -1 is retried; any other non-zero code counts as a refusal, and that unit is not sent
    // again.
    if (rc != 0) {
      // Keeps the first refusal's code: codes 5 then 7 leave refusedCode 5 and refused 2.
      if (*refused == 0) *refusedCode = rc;
      ++*refused;
    }
    ++sent;
    auto now = std::chrono::steady_clock::now();
    // Checked only after a unit has been sent, so a long wait for an input buffer delays the line.
    if (now - lastProgress >= std::chrono::seconds(2)) {
      fprintf(stderr, "frama_demo: %ld access units sent, %d frames decoded\n", sent,
              gFrames.load());
      lastProgress = now;
    }
  }
  while (decoder->sendInputData(nullptr, 0, 0) == -1) decoder->semWait();
  return sent;
}

}  // namespace

int main(int argc, char** argv) {
  // Runs first, so stderr is restored before any error line can be printed.
  QuietPlatformLog();
  Options o;
  bool done = false;
  int status = Parse(argc, argv, &o, &done);
  // --help gives 0 with done set, a wrong command line gives 2; both end here.
  if (status != 0 || done) return status;

  ClipInput input;
  std::string error;
  if (!input.Open(o.input, &error)) {
    fprintf(stderr, "frama_demo: %s\n", error.c_str());
    return 1;
  }
  // An explicit size wins, then the size the input declares, then 320x240: an MP4 declaring
  // 640x360 with no WIDTH HEIGHT starts at 640x360.
  const int width = o.width ? o.width : input.width() ? input.width() : 320;
  const int height = o.height ? o.height : input.height() ? input.height() : 240;

  // ffmpeg checks the access units the decoder got: from a container, the
  // same units as an Annex-B stream (ffmpeg playing an MP4 itself would
  // drop the frames its edit list cuts, which the decoder shows).
  std::string reference = o.input;
  TemporaryFile removeReference;
  FILE* copy = nullptr;
  // Annex-B input is already what the decoder receives, so ffmpeg reads that file; container input
  // gets a copy of the converted units.
  if (o.check && strcmp(input.kind(), "Annex-B") != 0) {
    const char* tmp = getenv("TMPDIR");
    // The process id in the name keeps simultaneous runs from sharing a file.
    reference = std::string(tmp && *tmp ? tmp : "/tmp") + "/frama_demo-" +
                std::to_string(getpid()) + ".h264";
    copy = fopen(reference.c_str(), "wb");
    // Registered at once, so the copy is removed on every later return from main.
    removeReference.path = reference;
    if (copy == nullptr) {
      fprintf(stderr, "frama_demo: cannot write %s for ffmpeg's check: %s\n", reference.c_str(),
              strerror(errno));
      return 1;
    }
  }
  // RTLD_NOW resolves all symbols at load time, so an unresolvable dependency fails here;
  // RTLD_LOCAL keeps the library's symbols out of the global scope.
  void* lib = dlopen(o.library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    fprintf(stderr, "frama_demo: cannot load %s (%s); expected libFrama16.so or libFrama9.so\n",
            o.library.c_str(), dlerror());
    return 1;
  }
  auto create = reinterpret_cast<CFramaInterface* (*)(int)>(dlsym(lib, "createFramaInterface"));
  auto destroy = reinterpret_cast<void (*)(IFramaWrapper*)>(dlsym(lib, "destroyFramaInterface"));
  if (create == nullptr || destroy == nullptr) {
    fprintf(stderr,
            "frama_demo: %s lacks createFramaInterface / destroyFramaInterface; expected "
            "libFrama16.so or libFrama9.so\n",
            o.library.c_str());
    return 1;
  }
  printf("%s: %s input %s, decoder started at %dx%d\n", o.library.c_str(), input.kind(),
         o.input.c_str(), width, height);
  // Flushed so the line comes out before anything the library writes to stdout.
  fflush(stdout);

  media_testing::WindowOptions options;
  // The window keeps pixels only when a contact sheet is to be written.
  options.keepPixels = !o.sheet.empty();
  options.width = width;
  options.height = height;
  auto window = media_testing::CreateTestWindow(options);

  IFramaWrapper* decoder = create(0);
  // createDecoder and createRender both report success as 1.
  if (decoder->createDecoder(width, height) != 1) {
    fprintf(stderr, "frama_demo: %s could not create a decoder (its reason is in the platform "
                    "log, tag \"Frama\")\n", o.library.c_str());
    destroy(decoder);
    return 1;
  }
  // The output callback and the semaphore Feed waits on are set up before createRender and before
  // the first unit is sent.
  decoder->registerOutputCallback(reinterpret_cast<void*>(&OnOutput), nullptr);
  decoder->semInit();
  // Timing starts before createRender, so the frame rate includes starting and stopping the
  // renderer.
  auto start = std::chrono::steady_clock::now();
  if (decoder->createRender(nullptr, nullptr, media_testing::SurfaceToken(window.get()), width,
                            height) != 1) {
    fprintf(stderr, "frama_demo: %s could not start decoding at %dx%d (its reason is in the "
                    "platform log, tag \"Frama\")\n", o.library.c_str(), width, height);
    destroy(decoder);
    return 1;
  }
  int refusedCode = 0;
  long refused = 0;
  const long sent = Feed(decoder, &input, copy, &refusedCode, &refused);
  if (copy != nullptr) fclose(copy);
  // Read while the decoder still exists, for the message when no frame was shown.
  const int lastError = decoder->getLastError();
  // Decoder first: it waits for the last frame, which the OMX renderer of
  // libFrama9 must still be there to show.
  decoder->destroyDecoder();
  decoder->destroyRender();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The time is taken before destroy, so unloading the wrapper is not counted.
  destroy(decoder);

  bool ok = true;
  // A read error ended Feed early; the line reports how many units got through.
  if (!input.error().empty()) {
    fprintf(stderr, "frama_demo: %s: %s (stopped after %ld access units)\n", o.input.c_str(),
            input.error().c_str(), sent);
    ok = false;
  }
  if (refused > 0) {
    fprintf(stderr, "frama_demo: the decoder refused %ld of %ld access units (first with %d)\n",
            refused, sent, refusedCode);
    ok = false;
  }
  std::vector<media_testing::ShownFrame> shown = media_testing::ShownFrames(window.get());
  printf("%d frames decoded from %ld access units, %zu shown in %.2f s = %.1f fps\n",
         gFrames.load(), sent, shown.size(), seconds, shown.size() / (seconds > 0 ? seconds : 1));
  // With no shown frame the run ends here, before the checksums, the check and the sheet.
  if (shown.empty()) {
    fprintf(stderr, "frama_demo: no frame was shown (%ld access units sent, decoder error %d)\n",
            sent, lastError);
    return 1;
  }
  printf("first frame %dx%d md5 %s (%s)\n", shown[0].width, shown[0].height,
         shown[0].md5.c_str(), shown[0].via.c_str());
  if (!o.md5.empty()) {
    // errno is cleared so a failure that sets none prints "write failed" instead of an earlier
    // error.
    errno = 0;
    if (!WriteMd5s(o.md5, shown)) {
      fprintf(stderr, "frama_demo: cannot write %s: %s\n", o.md5.c_str(),
              errno ? strerror(errno) : "write failed");
      ok = false;
    }
  }
  if (o.check) {
    std::vector<std::string> sums = media_testing::FfmpegFrameMd5(reference, &error);
    size_t match = 0;
    // Compares pairwise in order up to the shorter list; extra frames on either side are caught by
    // the size test below.
    for (size_t i = 0; i < shown.size() && i < sums.size(); i++) {
      if (shown[i].md5 == sums[i]) {
        ++match;
      } else {
        printf("shown frame %zu md5 %s, ffmpeg's %s\n", i, shown[i].md5.c_str(), sums[i].c_str());
      }
    }
    // Passes only when ffmpeg produced sums, both lists have the same length and every pair
    // matched: 30 shown, 30 sums and 30 matches pass; 30 shown with 29 sums fails.
    const bool same = !sums.empty() && match == sums.size() && shown.size() == sums.size();
    printf("%zu of %zu shown frames equal ffmpeg's (%zu shown)%s%s\n", match, sums.size(),
           shown.size(), error.empty() ? "" : ": ", error.c_str());
    ok = ok && same;
  }
  if (!o.sheet.empty()) {
    errno = 0;
    // A failure is reported like the checksum file's: errno's text, or a fallback reason.
    if (media_testing::WriteContactSheet(o.sheet, shown, 5, 128)) {
      printf("contact sheet: %s\n", o.sheet.c_str());
    } else {
      fprintf(stderr, "frama_demo: cannot write the contact sheet %s: %s\n", o.sheet.c_str(),
              errno ? strerror(errno) : "no frame with pixels");
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
