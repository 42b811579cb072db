/*
 * Unit tests for the daemon's sensor driver layer, run against a simulated handset opened in the
 * test process itself. The simulator's control string sets the values that requests return, and
 * its fail= list names the requests it makes fail. The tests check the parsed values, the blocks
 * and flags read, the payloads recorded for writes, and the exact error lines captured from the
 * daemon's log. The fixture builds a fresh handset for each test, so device state and records do
 * not carry over between tests.
 */
#include <gtest/gtest.h>

#include "InProcessHandset.h"
#include "LogCapture.h"

namespace {

// Each field is a hex 32-bit two's complement count in thousandths: fffffc18 is -1000, so -1.0;
// 3e8 is 1000, so 1.0. A missing field reads as 0, text that is not hex gives 0, and a word after
// the third field is ignored.
TEST(DriverParse, HexTwosComplementCountsInThousandths) {
  float v[3] = {9, 9, 9};
  Driver_ParseText("fffffc18 3e8 0", v);
  EXPECT_EQ(-1.0f, v[0]);
  EXPECT_EQ(1.0f, v[1]);
  EXPECT_EQ(0.0f, v[2]);
  Driver_ParseText("1 2", v);
  EXPECT_FLOAT_EQ(0.001f, v[0]);
  EXPECT_FLOAT_EQ(0.002f, v[1]);
  EXPECT_EQ(0.0f, v[2]);
  Driver_ParseText("garbage", v);
  EXPECT_EQ(0.0f, v[0]);
  // 7fffffff and 80000000 are the int32 extremes, so the results are +-2147483.647/648; 2710 is
  // 10000, so 10.0.
  Driver_ParseText("7fffffff 80000000 2710 trailing", v);
  EXPECT_FLOAT_EQ(2147483.647f, v[0]);
  EXPECT_FLOAT_EQ(-2147483.648f, v[1]);
  EXPECT_EQ(10.0f, v[2]);
}

class DriverTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the capture exists before handset_ opens the
  // devices and their open messages are caught; handset_ is destroyed first.
  DriverTest() : cap_(PrivateLogPath("driver")) {}
  std::vector<std::string> Errors() { return cap_.Texts("[Tavi][Daemon]", 6); }
  LogCapture cap_;
  InProcessHandset handset_;
};

TEST_F(DriverTest, ControlBlockAndFailedControlRead) {
  handset_.sim().SetControl("delay=25 debug=3 service=1 pacing=7 word9=-4");
  int32_t block[CONTROL_BLOCK_WORDS];
  ASSERT_EQ(0, Driver_ReadControl(block));
  EXPECT_EQ(25, block[0]);
  EXPECT_EQ(3, block[1]);
  EXPECT_EQ(1, block[2]);
  EXPECT_EQ(7, block[3]);
  EXPECT_EQ(-4, block[9]);
  // The same block read fails here, and the block then holds 10 followed by nine zeros rather than
  // any parsed value.
  handset_.sim().SetControl("delay=25 debug=3 service=1 pacing=7 fail=0x80048306");
  EXPECT_LT(Driver_ReadControl(block), 0);
  EXPECT_EQ((std::vector<int32_t>{10, 0, 0, 0, 0, 0, 0, 0, 0, 0}), std::vector<int32_t>(block, block + 10));
  EXPECT_TRUE(Errors().empty());  // a failed control read logs nothing
}

TEST_F(DriverTest, FailingFlagRequestsLogAndReadAsZero) {
  // All three flag requests fail: each must return a negative value, write 0 into the flag, and
  // log exactly one line, in call order.
  handset_.sim().SetControl("mflag=1 oflag=1 gflag=1 fail=0x8002831E,0x8002831F,0x80048681");
  int16_t flag = 5;
  EXPECT_LT(Driver_GetMagFlag(&flag), 0);
  EXPECT_EQ(0, flag);
  flag = 5;
  EXPECT_LT(Driver_GetOrientationFlag(&flag), 0);
  EXPECT_EQ(0, flag);
  flag = 5;
  EXPECT_LT(Driver_GetGyroFlag(&flag), 0);
  EXPECT_EQ(0, flag);
  EXPECT_EQ((std::vector<std::string>{"ERR: fail to ECOMPASS_IOC_GET_MFLAG\n", "ERR: fail to ECOMPASS_IOC_GET_OFLAG\n",
                                      "ERR: fail to GYROSCOPE_TAVI_IOCTL_GET_GFLAG\n"}),
            Errors());
  // 65536 is 0x10000, whose low 16 bits are zero, so the gyro flag reads 0.
  handset_.sim().SetControl("mflag=1 oflag=0 gflag=65536");  // only the low 16 bits count
  Driver_GetMagFlag(&flag);
  EXPECT_EQ(1, flag);
  Driver_GetOrientationFlag(&flag);
  EXPECT_EQ(0, flag);
  Driver_GetGyroFlag(&flag);
  EXPECT_EQ(0, flag);
}

TEST_F(DriverTest, EveryWriteAndReadFailureHasItsLine) {
  // Each of the seven calls below meets a failing request and adds its own line, in call order.
  handset_.sim().SetControl(
      "fail=0x80048320,0x00008301,0x80048303,0x80048503,0x40048309,0x4004830A,0x400C8682");
  char text[DRIVER_TEXT_SIZE];
  const int32_t four[4] = {1, 2, 3, 4};
  const int32_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
  Driver_WaitOpenStatus();
  Driver_MagInit();
  Driver_ReadMagText(text);
  Driver_ReadAccelText(text);
  Driver_WritePosture(four);
  Driver_WriteCalibratedData(seven);
  Driver_WriteGyroData(four);
  EXPECT_EQ((std::vector<std::string>{"ERR: ECOMPASS_IOC_GET_OPEN_STATUS failed\n", "ERR: MSENSOR_IOCTL_INIT\n",
                                      "ERR: fail to read Mag sensor data\n", "ERR: fail to read Accel sensor data\n",
                                      "ERR: fail to set POSTURE!!!\n", "ERR: fail to set CALIDATA!!!\n",
                                      "ERR: fail to set SENSORDATA!!!\n"}),
            Errors());
  // A failed posture write leaves no posture record in the simulator.
  EXPECT_TRUE(handset_.sim().Records("posture").empty());
}

TEST_F(DriverTest, WritesCarryTheirPayloads) {
  const int32_t posture[4] = {359, -180, 180, 3};
  const int32_t cal[7] = {-1, 2, -3, 4, -5, 6, 2};
  ASSERT_EQ(0, Driver_WritePosture(posture));
  ASSERT_EQ(0, Driver_WriteCalibratedData(cal));
  ASSERT_EQ(0, Driver_MagInit());
  EXPECT_EQ((std::vector<int64_t>{359, -180, 180, 3}), handset_.sim().Records("posture")[0].values);
  EXPECT_EQ((std::vector<int64_t>{-1, 2, -3, 4, -5, 6, 2}), handset_.sim().Records("calidata")[0].values);
  EXPECT_EQ(1u, handset_.sim().Records("init").size());
}

TEST_F(DriverTest, RequestsOnAClosedDeviceFail) {
  _CloseDevice();
  char text[DRIVER_TEXT_SIZE];
  EXPECT_LT(Driver_ReadAccelText(text), 0);
  EXPECT_EQ((std::vector<std::string>{"ERR: fail to read Accel sensor data\n"}), Errors());
}

// A chip is known when the chip-info text starts with "KORVO5 - 0x49"; the log shows only the
// first 32 characters of the text.
TEST_F(DriverTest, ChipCheck) {
  EXPECT_EQ(0, _MagChipCheck());
  EXPECT_TRUE(cap_.Contains("[Tavi][Daemon]", "[_MagChipCheck] Chip-Info: KORVO5 - 0x49\n"));
  handset_.sim().SetChipInfo("KORVO5 - 0x49 (rev B) and a long tail that goes on");
  EXPECT_EQ(0, _MagChipCheck());
  EXPECT_TRUE(cap_.Contains("[Tavi][Daemon]", "[_MagChipCheck] Chip-Info: KORVO5 - 0x49 (rev B) and a long\n"));
  handset_.sim().SetChipInfo("KORVO5 - 0x4A");
  EXPECT_EQ(-1, _MagChipCheck());
  EXPECT_EQ((std::vector<std::string>{"ERR: unknown chip: KORVO5 - 0x4A\n"}), Errors());
  EXPECT_TRUE(cap_.Contains("[Tavi][Daemon]",
                            "[_MagChipCheck] known chips: \"KORVO5 - 0x49\" (the chip-info text must start with it)\n"));
  // "KORVO5" alone is shorter than the known prefix, so it is rejected; after that the chip-info
  // file is removed, and the open fails.
  handset_.sim().SetChipInfo("KORVO5");
  EXPECT_EQ(-1, _MagChipCheck());
  unlink(handset_.sim().sandbox().Path(MSENSOR_CHIPINFO_PATH).c_str());
  EXPECT_EQ(-1, _MagChipCheck());
  EXPECT_EQ("ERR: fail to open /sys/bus/platform/drivers/msensor/chipinfo\n", Errors().back());
}

// Opening still succeeds while the magnetic sensor device opens, even with the gyroscope and
// accelerometer devices missing. It returns -1 once the magnetic device is gone too, and every
// device that fails to open logs a line.
TEST_F(DriverTest, OpenToleratesOneMissingSensor) {
  _CloseDevice();
  handset_.sim().RemoveDevice(GYROSCOPE_DEVICE);
  handset_.sim().RemoveDevice(GSENSOR_DEVICE);
  EXPECT_EQ(0, _OpenDevice());
  EXPECT_EQ(-1, Daemon_GyroFd());
  EXPECT_NE(-1, Daemon_MagFd());
  handset_.sim().RemoveDevice(MSENSOR_DEVICE);
  _CloseDevice();
  EXPECT_EQ(-1, _OpenDevice());
  EXPECT_EQ((std::vector<std::string>{"fail to open /dev/gsensor\n", "fail to open /dev/gyroscope\n",
                                      "fail to open /dev/gsensor\n", "fail to open /dev/msensor\n",
                                      "fail to open /dev/gyroscope\n"}),
            Errors());
}

}  // namespace
