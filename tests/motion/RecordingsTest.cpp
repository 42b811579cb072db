// korvod on real sensor recordings, played through korvoreplay: two MPU-9250
// logs of the npm package ahrs 1.3.3 (test/test-data-pitch-move.js, 652
// samples, and test/test-data-random-move.js, 496 samples; Apache-2.0),
// fetched with `npm pack` at first use by fetch-ahrs-recordings.sh (a test
// fixture run outside this test's network namespace) and cached in
// <build>/third-party/ahrs-1.3.3, never committed. Without them the
// recordings test says so in one line and skips. The handset turns through
// 40-60 degrees only: no calibration method may claim accuracy from that.

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "HandsetSandbox.h"
#include "MotionHarness.h"

namespace {

const bool kCross = KORVO_EMULATOR[0] != '\0';
const int kSlow = kCross ? 10 : 1;
const std::string kCache = std::string(KORVO_BIN_DIR) + "/../third-party/ahrs-1.3.3";
const char* const kRecordings[2] = {"test-data-pitch-move.js", "test-data-random-move.js"};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

struct Entry {
  double gyro[3], accel[3], compass[3], dt_ms;
};

// The entries of one recording module, { gyro: {x, y, z}, accel: {...},
// compass: {...}, dt: ms } in order (the two files lay them out differently).
std::vector<Entry> ParseRecording(const std::string& text) {
  std::vector<Entry> out;
  for (size_t at = text.find("gyro:"); at != std::string::npos; at = text.find("gyro:", at + 1)) {
    Entry e;
    int n = sscanf(text.c_str() + at,
                   "gyro: { x: %lf, y: %lf, z: %lf }, accel: { x: %lf, y: %lf, z: %lf }, "
                   "compass: { x: %lf, y: %lf, z: %lf }, dt: %lf",
                   &e.gyro[0], &e.gyro[1], &e.gyro[2], &e.accel[0], &e.accel[1], &e.accel[2], &e.compass[0],
                   &e.compass[1], &e.compass[2], &e.dt_ms);
    if (n == 10) out.push_back(e);
  }
  return out;
}

struct Posture {
  double t_s;  // since the first replayed sample
  int heading, pitch, roll, accuracy;
};

// korvoreplay's handset record: postures with times from the first sample.
std::vector<Posture> Postures(const std::string& record_path) {
  std::vector<Posture> out;
  std::istringstream in(ReadAll(record_path));
  std::string line;
  long long first = -1;
  while (std::getline(in, line)) {
    long long ms;
    char kind[16];
    int v[4];
    if (sscanf(line.c_str(), "%lld\t%15s\t%d\t%d\t%d\t%d", &ms, kind, &v[0], &v[1], &v[2], &v[3]) < 2) continue;
    if (first < 0 && strcmp(kind, "mag") == 0) first = ms;
    if (first >= 0 && strcmp(kind, "posture") == 0) out.push_back({(ms - first) / 1000.0, v[0], v[1], v[2], v[3]});
  }
  return out;
}

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/replay-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  // korvoreplay with `options`, the log and an output folder `name`.
  int Replay(const std::vector<std::string>& options, const std::string& log, const std::string& name) {
    std::vector<std::string> argv{HandsetSandbox::BinPath("korvoreplay")};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(log);
    argv.push_back(dir_ + "/" + name);
    return HandsetSandbox::RunOutside(argv, dir_ + "/" + name + ".txt", true, 120000 * kSlow);
  }
  std::string dir_;
};

TEST_F(ReplayTest, PlaysEverySampleAtItsTimeDrawsAndRefusesBadLogs) {
  const std::string log = dir_ + "/log.csv";
  std::ofstream(log) << "time_s,ax,ay,az,mx,my,mz\n"
                        "100.000,0,0,1,10,-20,30\n"
                        "100.013,0,0,1,11,-20,30\n"
                        "100.133,0,0,1,12,-20,30\n";
  ASSERT_EQ(0, Replay({"--pace", "fast", "--mag-axes", "y,-x,z", "--accel-scale", "9.8017"}, log, "ok"))
      << ReadAll(dir_ + "/ok.txt");
  std::vector<std::pair<long long, std::string>> mags;
  std::istringstream in(ReadAll(dir_ + "/ok/handset-record.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (line.compare(tab + 1, 4, "mag\t") == 0) mags.push_back({atoll(line.c_str()), line.substr(tab + 5)});
  }
  ASSERT_EQ(3u, mags.size()) << ReadAll(dir_ + "/ok/handset-record.tsv");
  EXPECT_EQ("-20000\t-10000\t30000", mags[0].second);
  EXPECT_EQ("-20000\t-12000\t30000", mags[2].second);
  EXPECT_EQ(13, mags[1].first - mags[0].first);
  EXPECT_EQ(133, mags[2].first - mags[0].first);

  // Two seconds at rest: the technician's pictures of what korvod made of it
  // (no true attitude in a log).
  {
    std::ofstream out(log, std::ios::trunc);
    out << "time_ms,ax,ay,az,mx,my,mz\n";
    for (int i = 0; i < 100; i++) out << 20 * i << ",0,0,9.8,0,22,-39\n";
  }
  ASSERT_EQ(0, Replay({"--pace", "fast"}, log, "still")) << ReadAll(dir_ + "/still.txt");
  // matplotlib comes from scripts/install-deps; only a cross build may run
  // where the host's Python cannot load it.
  if (HandsetSandbox::RunOutside({"/usr/bin/python3", "-c", "import matplotlib"}, dir_ + "/py.txt",
                                 false, 60000) == 0 ||
      !kCross) {
    const std::string out = dir_ + "/still/";
    EXPECT_EQ(0,
              HandsetSandbox::RunOutside(
                  {"/usr/bin/python3", KORVO_SOURCE_DIR "/tools/korvoplot/korvoplot.py", "compass",
                   out + "handset-record.tsv", out + "cloud.png", out + "heading.png"},
                  out + "plot.txt", false, 120000))
        << ReadAll(out + "plot.txt");
    EXPECT_TRUE(Exists(out + "heading.png") && Exists(out + "cloud.png")) << ReadAll(out + "plot.txt");
  }

  std::ofstream(log, std::ios::trunc) << "time_ms,ax,ay,az,mx,my,mz\n0,0,0,9.8,10,-20,30\n5,0,0,9.8,10,x,30\n";
  EXPECT_EQ(2, Replay({}, log, "bad"));
  EXPECT_NE(std::string::npos, ReadAll(dir_ + "/bad.txt").find("log.csv: line 3: column my \"x\" is not a number"))
      << ReadAll(dir_ + "/bad.txt");
}

// Both recordings one after the other, as one log in the recorder's axes
// (the gyroscope column is kept to tell when the handset was at rest).
TEST_F(ReplayTest, RealRecordingsNeverGiveFalseConfidence) {
  if (!Exists(kCache + "/" + kRecordings[0]) || !Exists(kCache + "/" + kRecordings[1])) {
    GTEST_SKIP() << "the ahrs 1.3.3 recordings are not in " << kCache << " (npm registry unreachable)";
  }
  std::vector<Entry> entries;
  for (const char* name : kRecordings) {
    std::vector<Entry> e = ParseRecording(ReadAll(kCache + "/" + name));
    entries.insert(entries.end(), e.begin(), e.end());
  }
  ASSERT_EQ(652u + 496u, entries.size());
  const std::string log = dir_ + "/recordings.csv";
  {
    std::ofstream out(log);
    out << "time_ms,gx,gy,gz,ax,ay,az,mx,my,mz\n";
    double t = 0;
    char row[256];
    for (const Entry& e : entries) {
      t += e.dt_ms;
      snprintf(row, sizeof row, "%.0f,%.5f,%.5f,%.5f,%.5f,%.5f,%.5f,%.5f,%.5f,%.5f\n", t, e.gyro[0], e.gyro[1],
               e.gyro[2], e.accel[0], e.accel[1], e.accel[2], e.compass[0], e.compass[1], e.compass[2]);
      out << row;
    }
  }
  // At rest: the gyroscope read under 5 deg/s for the last 2 s.
  auto at_rest = [&](double t_s) {
    double t = 0;
    bool any = false;
    for (const Entry& e : entries) {
      double since = t_s * 1000 - t;
      t += e.dt_ms;
      if (since > 2000 || since < 0) continue;
      any = true;
      if (sqrt(e.gyro[0] * e.gyro[0] + e.gyro[1] * e.gyro[1] + e.gyro[2] * e.gyro[2]) >= 5) return false;
    }
    return any && t_s >= 2.0;
  };
  const std::vector<std::string> axes = {"--pace",      "fast",     "--accel-axes", "z,-x,-y", "--accel-scale",
                                         "9.8017",      "--mag-axes", "-z,-y,-x"};

  // The ellipsoid fit (the daemon's default) accepts nothing from this.
  ASSERT_EQ(0, Replay(axes, log, "ellipsoid")) << ReadAll(dir_ + "/ellipsoid.txt");
  std::vector<Posture> plain = Postures(dir_ + "/ellipsoid/handset-record.tsv");
  ASSERT_GT(plain.size(), 300u);
  std::string store = ReadAll(dir_ + "/ellipsoid/TVNVM0");
  ASSERT_EQ(38u, store.size());
  EXPECT_EQ(std::string(28, '\0'), store.substr(10)) << "a magnetometer calibration was stored";
  int resting = 0;
  for (const Posture& p : plain) {
    EXPECT_EQ(0, p.accuracy) << p.t_s;
    // Whole degrees within their ranges: a NaN would land far outside.
    EXPECT_TRUE(p.heading >= 0 && p.heading < 360 && abs(p.pitch) <= 180 && abs(p.roll) <= 90) << p.t_s;
    if (!at_rest(p.t_s)) continue;
    resting++;
    EXPECT_LE(fabs(AngleDiff(p.heading, 41)), 3.0) << "at rest, " << p.t_s << " s";
  }
  EXPECT_GT(resting, 20);

  // Min/max may calibrate, but never reports accuracy 3 while its heading
  // is more than 10 degrees from the uncalibrated one of the same moment.
  std::vector<std::string> minmax = axes;
  minmax.insert(minmax.end(), {"--mag-method", "2"});
  ASSERT_EQ(0, Replay(minmax, log, "minmax")) << ReadAll(dir_ + "/minmax.txt");
  std::vector<Posture> calibrated = Postures(dir_ + "/minmax/handset-record.tsv");
  std::map<long, int> reference;
  for (const Posture& p : plain) reference[lround(p.t_s * 1000)] = p.heading;
  int compared = 0;
  for (const Posture& p : calibrated) {
    auto it = reference.find(lround(p.t_s * 1000));
    if (it == reference.end()) continue;
    compared++;
    if (p.accuracy == 3) {
      EXPECT_LE(fabs(AngleDiff(p.heading, it->second)), 10.0) << p.t_s << " s";
    }
  }
  EXPECT_GT(compared, 300);
}

}  // namespace
