// The recorded-log parser of korvoreplay: axis mapping, time units, and the
// line-numbered refusal of logs a technician may bring in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReplayLog.h"

namespace {

// Uses EXPECT rather than ASSERT because gtest's ASSERT can only return from a void function, and
// this helper returns the map.
AxisMap Map(const std::string& text, float scale) {
  AxisMap m;
  std::string error;
  EXPECT_TRUE(ParseAxisMap(text, scale, &m, &error)) << error;
  return m;
}

TEST(ReplayLogTest, MapsAxesAndTimes) {
  // Accelerometer in g on the recorder's axes, an ignored gyroscope column,
  // a spreadsheet's byte-order mark, comments, CRLF line ends and blanks
  // around the fields.
  const std::string log =
      "\xEF\xBB\xBF# recorded on the bench\r\n"
      "time_s, gx, ax, ay, az, mx, my, mz\r\n"
      "12.5, 9, 0.5, -1, 0.25, 10, 20, 30\r\n"
      "\r\n"
      "12.5135, 9, 0, 0, 1, -1.5, 2, 3\r\n";
  std::vector<ReplaySample> s;
  std::string error;
  // Each output axis names a source axis with an optional sign, then everything is scaled. Accel
  // "z,-x,-y" with 9.8017 turns ax 0.5, ay -1, az 0.25 into 2.45, -4.90, 9.80. Mag "-z,-y,-x"
  // turns 10, 20, 30 into -30, -20, -10.
  ASSERT_TRUE(ParseReplayLog(log, Map("z,-x,-y", 9.8017f), Map("-z,-y,-x", 1), &s, &error)) << error;
  ASSERT_EQ(2u, s.size());
  EXPECT_EQ(0, s[0].t_us);
  // Times are relative to the first sample: 12.5135 s minus 12.5 s gives 13500 us. The blank CRLF
  // line in between is skipped.
  EXPECT_EQ(13500, s[1].t_us);
  EXPECT_FLOAT_EQ(0.25f * 9.8017f, s[0].accel[0]);
  EXPECT_FLOAT_EQ(-0.5f * 9.8017f, s[0].accel[1]);
  EXPECT_FLOAT_EQ(1.0f * 9.8017f, s[0].accel[2]);
  EXPECT_FLOAT_EQ(-30.0f, s[0].mag[0]);
  EXPECT_FLOAT_EQ(-20.0f, s[0].mag[1]);
  EXPECT_FLOAT_EQ(-10.0f, s[0].mag[2]);
  EXPECT_FLOAT_EQ(1.5f, s[1].mag[2]);
}

TEST(ReplayLogTest, BadLogsNameTheLine) {
  const std::string header = "time_ms,ax,ay,az,mx,my,mz\n";
  const std::string good = "0,0,0,9.8,20,0,-40\n";
  struct Case {
    std::string log;
    std::string error;
  } cases[] = {
      {"", "line 1: no header line"},
      {"# only a comment\n\n", "line 2: no header line"},
      {header, "line 1: no samples after the header"},
      {"time_ms,ax,ay,az,mx,my\n" + good, "line 1: the header lacks mz; it has \"time_ms\", \"ax\""},
      {"t,ax,ay,az,mx,my,mz\n" + good, "line 1: the header lacks time_ms or time_s; it has \"t\""},
      {header + good + "10,0,0,9.8,20,0\n", "line 3: 6 fields where the header has 7"},
      {header + good + "10,0,0,9.8,2O,0,-40\n", "line 3: column mx \"2O\" is not a number"},
      {header + good + "10,0,0,,20,0,-40\n", "line 3: column az is empty"},
      {header + "# note\n" + good + "20,0,0,9.8,nan,0,-40\n", "line 4: column mx \"nan\" is not a finite number"},
      {header + good + "10,0,0,9.8,20,0,inf\n", "line 3: column mz \"inf\" is not a finite number"},
      {header + "30,0,0,9.8,20,0,-40\n\n29.5,0,0,9.8,20,0,-40\n",
       "line 4: time \"29.5\" goes back from \"30\" on line 2"},
      {header + good + "1e300,0,0,9.8,20,0,-40\n", "line 3: time \"1e300\" lies too far"},
      {header + good + "10,0,0,9.8,3e6,0,-40\n", "line 3: magnetometer reading 3e+06 after scaling is out of range"},
  };
  for (const Case& c : cases) {
    // Starting with one sample shows that a failed parse leaves the output empty rather than
    // partial.
    std::vector<ReplaySample> s(1);
    std::string error;
    EXPECT_FALSE(ParseReplayLog(c.log, AxisMap(), AxisMap(), &s, &error)) << c.log;
    EXPECT_EQ(0, error.find(c.error)) << "log:\n" << c.log << "error: " << error;
    EXPECT_TRUE(s.empty());
  }

  AxisMap m;
  std::string error;
  ReplayColumns columns;
  // Column specs are rejected for a missing '=', an empty value, an unknown key, a repeated key,
  // or both time keys at once.
  for (const char* bad : {"ax", "ax=", "gx=a", "ax=a,ax=b", "time_ms=t,time_s=u"}) {
    EXPECT_FALSE(ParseReplayColumns(bad, &columns, &error)) << bad;
  }
  // Axis maps need exactly three distinct axes from x, y and z, each with at most one sign. A zero
  // scale is refused as well.
  for (const char* bad : {"x,y", "x,y,x", "x,y,w", "x,--y,z", ""}) {
    EXPECT_FALSE(ParseAxisMap(bad, 1, &m, &error)) << bad;
  }
  EXPECT_FALSE(ParseAxisMap("x,y,z", 0, &m, &error));
}

// A recording with its own column names, as a logging app writes it.
TEST(ReplayLogTest, ColumnsAreMappedAndEveryMissingOneIsNamed) {
  ReplayColumns columns;
  std::string error;
  // The space after the first comma is tolerated. The extra gyro_x column is not mapped and is
  // ignored.
  ASSERT_TRUE(ParseReplayColumns("time_ms=t_ms, ax=accel_x_g,ay=accel_y_g,az=accel_z_g,"
                                 "mx=mag_x_uT,my=mag_y_uT,mz=mag_z_uT",
                                 &columns, &error))
      << error;
  const std::string header = "t_ms,accel_x_g,accel_y_g,accel_z_g,gyro_x,mag_x_uT,mag_y_uT,mag_z_uT\n";
  std::vector<ReplaySample> s;
  ASSERT_TRUE(ParseReplayLog(header + "5,0,0,1,9,20,-3,-40\n25,0,0,1,9,21,-3,-40\n", columns,
                             Map("x,y,z", 9.8017f), AxisMap(), &s, &error))
      << error;
  ASSERT_EQ(2u, s.size());
  // 25 ms minus 5 ms gives 20000 us. With axes "x,y,z", az 1 becomes 9.8017.
  EXPECT_EQ(20000, s[1].t_us);
  EXPECT_FLOAT_EQ(9.8017f, s[0].accel[2]);
  EXPECT_FLOAT_EQ(21.0f, s[1].mag[0]);

  // Unmapped, the same log lacks every column; all of them are named at once.
  EXPECT_FALSE(ParseReplayLog(header + "5,0,0,1,9,20,-3,-40\n", AxisMap(), AxisMap(), &s, &error));
  // Without --columns every expected name is missing, and all of them are listed together with
  // every header field, followed by the hint.
  EXPECT_EQ("line 1: the header lacks time_ms or time_s, ax, ay, az, mx, my, mz; it has \"t_ms\", "
            "\"accel_x_g\", \"accel_y_g\", \"accel_z_g\", \"gyro_x\", \"mag_x_uT\", \"mag_y_uT\", "
            "\"mag_z_uT\" (name the columns with --columns, e.g. time_ms=t,ax=accel_x)",
            error);
  // Renaming index 5 changes what mz is looked up as. The error then names the missing column and
  // its key, "mag_z (mz)".
  columns.value[5] = "mag_z";
  EXPECT_FALSE(ParseReplayLog(header + "5,0,0,1,9,20,-3,-40\n", columns, AxisMap(), AxisMap(), &s, &error));
  EXPECT_EQ(0u, error.find("line 1: the header lacks mag_z (mz); it has")) << error;
}

}  // namespace
