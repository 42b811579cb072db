// frama_demo as a player developer meets it: one clip as Annex-B, MP4 and
// MKV gives the same shown frames; an input it cannot use, or a wrong
// command line, gets one line saying what was expected.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HandsetSandbox.h"
#include "media_testing/Clips.h"

namespace {

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits on newlines; a trailing newline adds no empty line, so "a\n" gives one line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  return lines;
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

class FramaDemoTest : public ::testing::Test {
 protected:
  // Runs frama_demo in the sandbox with stdout and stderr captured in files under its root; a
  // status of -1 means it did not finish within the wait, and it is killed.
  Outcome Demo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {HandsetSandbox::BinPath("frama_demo")};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = box_.root() + "/stdout", err = box_.root() + "/stderr";
    Outcome run;
    pid_t pid = box_.Spawn(argv, out, err);
    run.status = HandsetSandbox::Wait(pid, 240000);
    if (run.status == -1) HandsetSandbox::Kill(pid);
    run.out = Slurp(out);
    run.err = Slurp(err);
    return run;
  }

  // `ffmpeg` with these arguments; true when it succeeded.
  bool Ffmpeg(std::vector<std::string> args) {
    // Quiet output, overwriting with -y; the log goes to ffmpeg.log for the assertion message.
    args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"});
    return HandsetSandbox::RunOutside(args, box_.root() + "/ffmpeg.log", false, 120000) == 0;
  }

  std::string In(const std::string& name) { return box_.root() + "/" + name; }
  static std::string Library() { return HandsetSandbox::LibPath("libFrama16.so"); }

  HandsetSandbox box_;
};

TEST_F(FramaDemoTest, Mp4AndMkvShowTheFramesOfTheAnnexBStream) {
  // FRAMA_DEMO_CONTAINERS is false in a build without libavformat, where MP4 and MKV cannot be
  // read.
  if (!FRAMA_DEMO_CONTAINERS) GTEST_SKIP() << "built without libavformat";
  // B-frames (MP4 and MKV reorder by their own times) and an IDR every 10
  // frames (the filter puts the parameter sets in front of each).
  media_testing::ClipRecipe recipe;
  recipe.frames = 30;
  recipe.bframes = 2;
  recipe.gop = 10;
  std::string error;
  const std::string clip = media_testing::MakeClip(recipe, &error);
  ASSERT_FALSE(clip.empty()) << error;
  // The raw stream is given 25 frames a second; the MKV is copied from the MP4, so all three files
  // hold the same coded pictures.
  ASSERT_TRUE(Ffmpeg({"-r", "25", "-i", clip, "-c", "copy", In("clip.mp4")})) << Slurp(In("ffmpeg.log"));
  ASSERT_TRUE(Ffmpeg({"-i", In("clip.mp4"), "-c", "copy", In("clip.mkv")})) << Slurp(In("ffmpeg.log"));

  // The Annex-B run is the reference: 30 checksums, equal to ffmpeg's own decoding of the clip.
  Outcome annexB = Demo({"--md5", In("h264.md5"), Library(), clip});
  ASSERT_EQ(0, annexB.status) << annexB.out << annexB.err;
  const std::vector<std::string> frames = Lines(Slurp(In("h264.md5")));
  ASSERT_EQ(30u, frames.size());
  EXPECT_EQ(media_testing::FfmpegFrameMd5(clip), frames);
  for (const char* kind : {"mp4", "mkv"}) {
    SCOPED_TRACE(kind);
    const std::string md5 = In(std::string(kind) + ".md5");
    Outcome run = Demo({"--md5", md5, Library(), In(std::string("clip.") + kind)});
    EXPECT_EQ(0, run.status) << run.out << run.err;
    // kind[1] is 'p' only for "mp4".
    EXPECT_NE(std::string::npos, run.out.find(kind[1] == 'p' ? "MP4 input" : "MKV input")) << run.out;
    // The decoder must start at 320x240 for each container, whether from the declared size or the
    // default.
    EXPECT_NE(std::string::npos, run.out.find("started at 320x240")) << run.out;
    // Each container must show exactly the Annex-B run's frames, in the same order.
    EXPECT_EQ(frames, Lines(Slurp(md5)));
  }
}

TEST_F(FramaDemoTest, InputsItCannotUseAreNamedWithWhatItExpects) {
  std::ofstream(In("notes.txt")) << "not a video\n";
  std::ofstream(In("empty.h264"));
  // Start codes, but only parameter-set-like bytes: no picture.
  std::ofstream(In("noslice.h264"), std::ios::binary) << std::string("\0\0\0\1\x67\x42\0\0\1\x68", 10);
  struct Case {
    std::string input, says;
  };
  std::vector<Case> cases = {
      {In("missing.mp4"), "cannot read " + In("missing.mp4") + ": No such file"},
      {In("empty.h264"), "is empty; expected H.264 as an Annex-B"},
      {In("noslice.h264"), "holds no H.264 picture"},
      {In("notes.txt"), FRAMA_DEMO_CONTAINERS ? "expected H.264 as an Annex-B" : "reads no MP4"},
  };
  if (FRAMA_DEMO_CONTAINERS) {
    // An MKV whose only video is MPEG-4 Visual (not H.264), and a PNG picture.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=5", "-frames:v", "2",
                        "-c:v", "mpeg4", In("mpeg4.mkv")}));
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1",
                        In("picture.png")}));
    cases.push_back({In("mpeg4.mkv"), "(MKV) has no H.264 video track (tracks: mpeg4 video)"});
    cases.push_back({In("picture.png"), "; expected H.264 as an Annex-B"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // A sheet path is passed so the test can check that a failed run never creates it.
    Outcome run = Demo({Library(), c.input, In("sheet.png")});
    EXPECT_EQ(1, run.status);
    // Every unusable input must give exactly one stderr line, starting with "frama_demo: ".
    ASSERT_EQ(1u, Lines(run.err).size()) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
    EXPECT_EQ(0, run.err.find("frama_demo: ")) << run.err;
    struct stat st;
    EXPECT_NE(0, stat(In("sheet.png").c_str(), &st));
  }
}

TEST_F(FramaDemoTest, CommandLineFollowsTheToolsConvention) {
  // Help goes to stdout with status 0 and nothing on stderr.
  Outcome help = Demo({"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(0, help.out.find("usage: frama_demo")) << help.out;
  EXPECT_EQ("", help.err);

  Outcome unknown = Demo({"--frobnicate", Library(), "x.h264"});
  EXPECT_EQ(2, unknown.status);
  // The unknown-option line is printed without the "frama_demo: " prefix.
  EXPECT_EQ("unknown option --frobnicate\n", unknown.err);
  EXPECT_EQ("", unknown.out);

  // Only a library; four positionals; a width that is not a number; --md5 without a file; and the
  // clip before the library: each must give status 2 and a single line.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{Library()},
                                             {Library(), "x.h264", "s.png", "320"},
                                             {Library(), "x.h264", "s.png", "wide", "240"},
                                             {"--md5"},
                                             {"x.h264", Library()}}) {
    Outcome run = Demo(args);
    EXPECT_EQ(2, run.status) << run.err;
    EXPECT_EQ(1u, Lines(run.err).size()) << run.err;
  }

  // An existing output stays as it was.
  std::ofstream(In("sheet.png")) << "keep me";
  // any.h264 need not exist: Parse refuses the existing sheet before any input is opened.
  Outcome exists = Demo({Library(), In("any.h264"), In("sheet.png")});
  EXPECT_EQ(2, exists.status);
  EXPECT_EQ("frama_demo: " + In("sheet.png") + " exists; give --force to overwrite it\n",
            exists.err);
  EXPECT_EQ("keep me", Slurp(In("sheet.png")));
}

}  // namespace
