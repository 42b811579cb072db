// The daemon's accelerometer calibration flows against a scripted libhwm:
// conversions, call order, error lines, and what is (not) written after a
// failure.

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AccelNvram.h"
#include "CalNvm.h"
#include "DaemonState.h"
#include "HandsetSandbox.h"
#include "LogCapture.h"
#include "libhwm.h"

namespace {

// Shared by every fake libhwm function below: each call appends its name to calls, and fail names
// the one call that answers -1, so a test can check both the order of calls and where the flow
// stopped.
struct FakeHwm {
  std::vector<std::string> calls;
  std::string fail;        // name of the call that fails
  // Written by a successful set and cleared by rst; get hands it back, so a failed set leaves get
  // returning the previous value.
  HwmSensorData driver{};  // what the driver holds
  // What the fake gsensor_calibration hands out as the measured offsets.
  HwmSensorData measured{};
  HwmSensorData nvram{};
} g_hwm;

// The name is recorded even when the call fails, so a failing call still shows as the last entry,
// e.g. {"set", "get"} when get fails.
int Call(const char* name) {
  g_hwm.calls.push_back(name);
  return g_hwm.fail == name ? -1 : 0;
}

const char* kTag = "[Tavi][Daemon]";
// SetUp leaves this file empty, so reading back "" means the daemon never wrote an accuracy.
const char* kAccuracy = "/sys/bus/platform/drivers/gsensor/accuracy";

}  // namespace

extern "C" {
// The argument checks pin what the daemon passes; cali is filled before the result, so a failing
// calibration still hands out the measured values.
int gsensor_calibration(int, int period, int count, int tolerance, int trace, HwmSensorData* cali) {
  EXPECT_EQ(50, period);
  EXPECT_EQ(20, count);
  EXPECT_EQ(20, tolerance);
  EXPECT_EQ(0, trace);
  *cali = g_hwm.measured;
  return Call("calibration");
}
int gsensor_set_cali(int, HwmSensorData* cali) {
  if (g_hwm.fail != "set") g_hwm.driver = *cali;
  return Call("set");
}
int gsensor_get_cali(int, HwmSensorData* cali) {
  *cali = g_hwm.driver;
  return Call("get");
}
int gsensor_rst_cali(int) {
  g_hwm.driver = HwmSensorData{};
  return Call("rst");
}
int gsensor_write_nvram(HwmSensorData* cali) {
  // Captures the argument even on failure; the tests then tell a failed write from a skipped one
  // by the call list.
  g_hwm.nvram = *cali;
  return Call("nvram");
}
}

class AccelNvram : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so box_ exists before its root() names the log
  // file.
  AccelNvram() : log_(box_.root() + "/log.txt") {}
  // g_hwm and the calibration store are global and outlive a test, so both are reset here; the
  // accuracy file and /data/data are created before entering the sandbox.
  void SetUp() override {
    box_.WriteFile(kAccuracy, "");
    box_.MakeDirs("/data/data");
    box_.EnterInProcess();
    CalNvm_Close();
    ASSERT_EQ(0, CalNvm_Open());
    g_hwm = FakeHwm();
    Daemon_SetAccelFd(7);
    Daemon_SetDebugFlags(0);
  }
  void TearDown() override { CalNvm_Close(); }
  std::vector<std::string> Errors() { return log_.Texts(kTag, 6); }
  std::string Accuracy() { return box_.ReadFile(kAccuracy); }

  HandsetSandbox box_;
  LogCapture log_;
};

// 100 * 9.8017 / 1000 = 0.98017 and -50 gives -0.490085; the accuracy file ends up 32 bytes, "3"
// then 31 NULs.
TEST_F(AccelNvram, StoringOffsetsConvertsToTheDriverRecordAndWritesAccuracy3) {
  AccelOffsetRecord rec = {100, -50, 0};
  EXPECT_EQ(0, _LibCalHandleAccelEvent(2, &rec));
  EXPECT_EQ((std::vector<std::string>{"set", "get", "nvram"}), g_hwm.calls);
  EXPECT_FLOAT_EQ(0.98017f, g_hwm.nvram.x);
  EXPECT_FLOAT_EQ(-0.490085f, g_hwm.nvram.y);
  EXPECT_EQ(0.0f, g_hwm.nvram.z);
  EXPECT_EQ(std::string("3", 1) + std::string(31, '\0'), Accuracy());
  EXPECT_TRUE(Errors().empty());
}

// The set has already happened when get fails, so no nvram write follows and the accuracy file
// stays empty, yet the event still returns 0.
TEST_F(AccelNvram, FailedReadBackLogsTwoLinesAndWritesNoAccuracy) {
  g_hwm.fail = "get";
  AccelOffsetRecord rec = {10, 20, 30};
  EXPECT_EQ(0, _LibCalHandleAccelEvent(2, &rec));
  EXPECT_EQ((std::vector<std::string>{"ERR: fail to gsensor_get_cali!\n",
                                      "ERR: fail to _LibCalHandleAccelSaveCaliData\n"}),
            Errors());
  EXPECT_EQ((std::vector<std::string>{"set", "get"}), g_hwm.calls);
  EXPECT_EQ("", Accuracy());
}

TEST_F(AccelNvram, OffsetRequestAnswersZerosAndTracesWhenAsked) {
  AccelOffsetRecord rec = {5, 6, 7};
  Daemon_SetDebugFlags(1);
  EXPECT_EQ(0, _LibCalHandleAccelEvent(3, &rec));
  EXPECT_EQ(0, rec.x);
  EXPECT_EQ(0, rec.z);
  EXPECT_TRUE(log_.Contains(kTag, "[_LibCalHandleAccelEvent] TAVI_LIB_CAL_OFFSET_REQ\n"));
  EXPECT_EQ(0, _LibCalHandleAccelEvent(3, nullptr));
  EXPECT_TRUE(g_hwm.calls.empty());
}

// On success rst is followed by nvram; a failed rst ends the flow, and the event still answers 0
// while TaviDaemon_LibCalClearCalibrationData answers 1.
TEST_F(AccelNvram, ClearWritesAccuracy2AndStopsAtAFailedReset) {
  EXPECT_EQ(0, _LibCalHandleAccelEvent(0, nullptr));
  EXPECT_EQ((std::vector<std::string>{"rst", "nvram"}), g_hwm.calls);
  EXPECT_EQ('2', Accuracy()[0]);

  g_hwm = FakeHwm();
  g_hwm.fail = "rst";
  box_.WriteFile(kAccuracy, "");
  EXPECT_EQ(0, _LibCalHandleAccelEvent(0, nullptr));
  EXPECT_EQ((std::vector<std::string>{"rst"}), g_hwm.calls);
  EXPECT_EQ((std::vector<std::string>{"ERR: fail to gsensor_rst_cali!\n",
                                      "ERR: fail to _LibCalHandleAccelClearCaliData\n"}),
            Errors());
  EXPECT_EQ("", Accuracy());
  EXPECT_EQ(1, TaviDaemon_LibCalClearCalibrationData());
  g_hwm.fail = "";
  EXPECT_EQ(0, TaviDaemon_LibCalClearCalibrationData());
}

// -0.5 * 1000 / 9.8017 = -51.01 is stored as -51, and 0.2 gives 20.40, stored as 20.
TEST_F(AccelNvram, SinglePointStoresTheReadBackAsElement0) {
  g_hwm.measured = {-0.5f, 0.2f, 0.0f};
  EXPECT_EQ(0, TaviDaemon_LibCalDoSinglePoint());
  EXPECT_EQ((std::vector<std::string>{"calibration", "set", "get", "nvram"}), g_hwm.calls);
  AccelOffsetRecord stored;
  ASSERT_EQ(0, CalNvm_ReadElement(0, &stored, sizeof stored));
  EXPECT_EQ(-51, stored.x);  // -51.01 truncated toward zero
  EXPECT_EQ(20, stored.y);
  EXPECT_EQ('3', Accuracy()[0]);

  g_hwm = FakeHwm();
  // A failed calibration ends the flow at once: the result is 1 and there is no set, get or nvram
  // call.
  g_hwm.fail = "calibration";
  EXPECT_EQ(1, TaviDaemon_LibCalDoSinglePoint());
  EXPECT_EQ((std::vector<std::string>{"calibration"}), g_hwm.calls);
  EXPECT_EQ("ERR: fail to gsensor_calibration!\n", Errors().back());
}
