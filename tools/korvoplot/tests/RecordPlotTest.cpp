// A technician's pictures from a short run: korvod waved on the simulated
// handset, its reports recorded by `korvoctl record`, the recording and the
// handset's own record drawn by korvoplot.py. Checks the files (CSV columns
// and rows, PNG signature and size), not the pixels.

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SimHandset.h"
#include "WaitUntil.h"

namespace {

// qemu-arm runs korvod and korvoctl about ten times slower.
const bool kCross = KORVO_EMULATOR[0] != '\0';
const int kSlow = kCross ? 10 : 1;

// Debian's interpreter, the one python3-matplotlib is installed for.
const char kPython[] = "/usr/bin/python3";

const char kHeader[] =
    "time_s,report,state,accuracy,offset_x,offset_y,offset_z,gain_x,gain_y,gain_z,"
    "dop_x,dop_y,dop_z,dop_threshold,mean_radius,min_radius";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::stringstream s(text);
  std::string piece;
  while (std::getline(s, piece, separator)) out.push_back(piece);
  if (!text.empty() && text.back() == separator && separator == ',') out.push_back("");
  return out;
}

// Width and height from a PNG's signature and IHDR chunk; {0, 0} when the
// file is not a PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path) {
  std::string b = ReadAll(path);
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (b.size() < 24 || b.compare(0, 8, kSignature, 8) != 0 || b.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  };
  return {be32(16), be32(20)};
}

class RecordAndPlot : public ::testing::Test {
 protected:
  void SetUp() override {
    // matplotlib comes from scripts/install-deps; only a cross build may run
    // where the host's Python cannot load it.
    if (HandsetSandbox::RunOutside({kPython, "-c", "import matplotlib"}, Out("import.txt"), false,
                                   60000) != 0) {
      if (kCross) GTEST_SKIP() << "no matplotlib for " << kPython << " here";
      FAIL() << kPython << " cannot import matplotlib (scripts/install-deps installs it): "
             << ReadAll(Out("import.txt"));
    }
    sim_.sandbox().MakeDirs("/data/data");
    sim_.SetMotion(
        "hardiron 30 -22 15\nsoftiron 1.12 0.88 1.05\nnoise 0.02 0.25\n"
        "still 0.5\nfigure8 8\nfigure8 8\nstill 1000 0 0 0");
    // Nothing enabled yet: the daemon waits for a sensor, its service runs.
    sim_.SetControl("service=1 truth=1");
    daemon_ = sim_.StartDaemon();
    ASSERT_GT(daemon_, 0);
  }
  void TearDown() override {
    if (daemon_ > 0) sim_.StopDaemon(daemon_);
    std::string err = sim_.sandbox().ReadFile("/korvod.err");
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }

  std::string Out(const std::string& name) { return sim_.root() + "/" + name; }

  int Plot(const std::vector<std::string>& args, const std::string& output) {
    std::vector<std::string> argv{kPython, KORVOPLOT_SCRIPT};
    argv.insert(argv.end(), args.begin(), args.end());
    return HandsetSandbox::RunOutside(argv, output, false, 120000);
  }

  SimHandset sim_;
  pid_t daemon_ = -1;
};

TEST_F(RecordAndPlot, ShortRunBecomesCsvAndPictures) {
  const std::string korvoctl = HandsetSandbox::BinPath("korvoctl");
  bool up = false;
  for (int i = 0; i < 50 * kSlow && !up; i++) {
    up = HandsetSandbox::RunOutside({korvoctl, "-t", "200", "get", "0"}, Out("probe.txt"), true,
                                    5000 * kSlow) == 0;
  }
  ASSERT_TRUE(up) << "the command service never answered";

  const std::string csv = Out("run.csv");
  pid_t recorder = HandsetSandbox::StartOutside({korvoctl, "record", "--seconds", "3", csv},
                                                Out("record.txt"), true);
  // Once the recorder is the service's client (its request answered), the
  // handset is switched on and waved.
  WaitUntil([&] { return Split(ReadAll(csv), '\n').size() >= 2; }, 5000 * kSlow);
  sim_.SetControl("service=1 mflag=1 oflag=1 truth=1 realtime=1");
  ASSERT_EQ(HandsetSandbox::Wait(recorder, 30000 * kSlow), 0) << ReadAll(Out("record.txt"));
  sim_.StopDaemon(daemon_);
  daemon_ = -1;

  const std::string text = ReadAll(csv);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines = Split(text, '\n');
  ASSERT_GE(lines.size(), 4u) << text;
  EXPECT_EQ(lines[0], kHeader);
  int kinds[4] = {0, 0, 0, 0};  // status, calibration, progress, end
  for (size_t i = 1; i < lines.size(); i++) {
    std::vector<std::string> f = Split(lines[i], ',');
    ASSERT_EQ(f.size(), 16u) << lines[i];
    const std::string& kind = f[1];
    kinds[0] += kind == "status";
    kinds[1] += kind == "calibration";
    kinds[2] += kind == "progress";
    kinds[3] += kind == "end";
  }
  EXPECT_EQ(Split(lines[1], ',')[1], "calibration");  // the reply to the recorder's request
  EXPECT_GE(kinds[0], 1) << "no status report (the switch-on is reported)";
  EXPECT_GE(kinds[2], 1) << "no progress report from the wave";
  EXPECT_EQ(kinds[3], 1);
  std::vector<std::string> end = Split(lines.back(), ',');
  EXPECT_EQ(end[1], "end");
  EXPECT_GE(atof(end[0].c_str()), 3.0);

  // Drawn as if the recording had been killed in the middle of a row (no end
  // row, the last one cut short): the rest still makes the picture. A
  // complete file takes the same path with nothing left out.
  const std::string cut = Out("cut.csv"), calibration_png = Out("calibration.png");
  std::ofstream(cut) << text.substr(0, text.size() - lines.back().size() - 6);
  ASSERT_EQ(Plot({"calibration", cut, calibration_png}, Out("plot1.txt")), 0) << ReadAll(Out("plot1.txt"));
  EXPECT_EQ(PngSize(calibration_png), std::make_pair(1200u, 1500u));

  const std::string cloud_png = Out("cloud.png"), heading_png = Out("heading.png");
  ASSERT_EQ(Plot({"compass", Out("sim/record"), cloud_png, heading_png, "--field", "45"}, Out("plot2.txt")), 0)
      << ReadAll(Out("plot2.txt"));
  EXPECT_EQ(PngSize(cloud_png), std::make_pair(1600u, 1200u));
  EXPECT_EQ(PngSize(heading_png), std::make_pair(1600u, 1000u));
}

}  // namespace
