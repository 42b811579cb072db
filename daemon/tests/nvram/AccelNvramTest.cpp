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
#include "MotionLib.h"
#include "libhwm.h"

namespace {

// Scripted libhwm shared by the extern "C" functions below. calls records every call in order,
// fail and fail_after choose which call fails, and driver, measured and nvram hold the records
// those calls read and write.
struct FakeHwm {
  std::vector<std::string> calls;
  std::string fail;        // name of the call that fails
  int fail_after = 0;      // calls of that name that succeed first
  HwmSensorData driver{};  // what the driver holds
  HwmSensorData measured{};
  HwmSensorData nvram{};
} g_hwm;

// Records the call, then fails once fail_after earlier calls of that name have passed; only the
// named call decrements the counter. Example: fail "get" with fail_after 1 lets the first get
// through (1 becomes 0) and fails the second. After that the counter is negative, so every later
// get fails too.
bool Fails(const char* name) {
  g_hwm.calls.push_back(name);
  return g_hwm.fail == name && g_hwm.fail_after-- <= 0;
}

const char* kTag = "[Tavi][Daemon]";
const char* kAccuracy = "/sys/bus/platform/drivers/gsensor/accuracy";

}  // namespace

extern "C" {
// Checks the arguments the daemon passes, and fills cali with the measured record even when the
// call then fails.
int gsensor_calibration(int, int period, int count, int tolerance, int trace, HwmSensorData* cali) {
  EXPECT_EQ(50, period);
  EXPECT_EQ(20, count);
  EXPECT_EQ(20, tolerance);
  EXPECT_EQ(0, trace);
  *cali = g_hwm.measured;
  return Fails("calibration") ? -1 : 0;
}
int gsensor_set_cali(int, HwmSensorData* cali) {
  if (Fails("set")) return -1;
  g_hwm.driver = *cali;
  return 0;
}
int gsensor_get_cali(int, HwmSensorData* cali) {
  *cali = g_hwm.driver;
  return Fails("get") ? -1 : 0;
}
int gsensor_rst_cali(int) {
  if (Fails("rst")) return -1;
  g_hwm.driver = HwmSensorData{};
  return 0;
}
int gsensor_write_nvram(HwmSensorData* cali) {
  if (Fails("nvram")) return -1;
  g_hwm.nvram = *cali;
  return 0;
}
}

class AccelNvram : public ::testing::Test {
 protected:
  AccelNvram() : log_(box_.root() + "/log.txt") {}
  // An empty accuracy file lets each test see whether the daemon wrote to it at all.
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
  // Priority 6 is the Android error priority, so this returns only the daemon's error lines.
  std::vector<std::string> Errors() { return log_.Texts(kTag, 6); }
  std::string Accuracy() { return box_.ReadFile(kAccuracy); }

  HandsetSandbox box_;
  LogCapture log_;
};

using Calls = std::vector<std::string>;

TEST_F(AccelNvram, StoringOffsetsConvertsToTheDriverRecordAndWritesAccuracy3) {
  AccelOffsetRecord rec = {100, -50, 0};
  EXPECT_EQ(0, Tavi_LibCalHandler(0, 2, &rec));
  // The old calibration is read, the new one set and read back, then written to NVRAM.
  EXPECT_EQ((Calls{"get", "set", "get", "nvram"}), g_hwm.calls);
  // The expected values keep the offsets' ratio of -2, and zero stays zero.
  EXPECT_FLOAT_EQ(0.98017f, g_hwm.nvram.x);
  EXPECT_FLOAT_EQ(-0.490085f, g_hwm.nvram.y);
  EXPECT_EQ(0.0f, g_hwm.nvram.z);
  EXPECT_EQ(std::string("3", 1) + std::string(31, '\0'), Accuracy());
  EXPECT_TRUE(Errors().empty());
}

// A store that fails after the driver took the offsets is refused (so the
// library does not store them) and puts the driver's old calibration back.
TEST_F(AccelNvram, FailedStoreIsRefusedAndRestoresTheDriver) {
  const HwmSensorData old = {0.1f, 0.2f, 0.3f};
  struct Case {
    const char* fail;
    int fail_after;
    Calls calls;
    std::vector<std::string> errors;
  } cases[] = {
      {"get", 1, {"get", "set", "get", "set"}, {"ERR: fail to gsensor_get_cali!\n"}},
      {"nvram", 0, {"get", "set", "get", "nvram", "set"}, {"ERR: fail to gsensor_write_nvram!\n"}},
      {"set", 0, {"get", "set"}, {"ERR: fail to gsensor_set_cali!\n"}},
      {"get", 0, {"get"}, {"ERR: fail to gsensor_get_cali!\n"}},
  };
  // In the first case the read-back get fails after set succeeded, so a second set restores old.
  // When set or the first get fails there is nothing to undo and no set follows.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fail) + " after " + std::to_string(c.fail_after));
    g_hwm = FakeHwm();
    g_hwm.driver = g_hwm.nvram = old;
    g_hwm.fail = c.fail;
    g_hwm.fail_after = c.fail_after;
    log_.Clear();
    AccelOffsetRecord rec = {10, 20, 30};
    EXPECT_NE(0, Tavi_LibCalHandler(0, 2, &rec));
    EXPECT_EQ(c.calls, g_hwm.calls);
    std::vector<std::string> errors = c.errors;
    // Each of these failures ends with the same generic line from the handler.
    errors.push_back("ERR: fail to _LibCalHandleAccelSaveCaliData\n");
    EXPECT_EQ(errors, Errors());
    EXPECT_EQ(old.x, g_hwm.driver.x);
    EXPECT_EQ(old.z, g_hwm.nvram.z);
    EXPECT_EQ("", Accuracy());
  }
}

// This request zeroes the record without calling libhwm and also accepts a null record.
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

TEST_F(AccelNvram, ClearWritesAccuracy2AndReportsAFailure) {
  EXPECT_EQ(0, Tavi_LibCalHandler(0, 0, nullptr));
  EXPECT_EQ((Calls{"get", "rst", "nvram"}), g_hwm.calls);
  EXPECT_EQ('2', Accuracy()[0]);

  g_hwm = FakeHwm();
  g_hwm.fail = "rst";
  box_.WriteFile(kAccuracy, "");
  // With rst failing nothing reaches NVRAM and no set follows, since the driver was never reset.
  EXPECT_NE(0, Tavi_LibCalHandler(0, 0, nullptr));
  EXPECT_EQ((Calls{"get", "rst"}), g_hwm.calls);
  EXPECT_EQ((std::vector<std::string>{"ERR: fail to gsensor_rst_cali!\n",
                                      "ERR: fail to _LibCalHandleAccelClearCaliData\n"}),
            Errors());
  EXPECT_EQ("", Accuracy());
  // fail_after is now -1, so rst fails again and the stand-alone clear reports 1.
  EXPECT_EQ(1, TaviDaemon_LibCalClearCalibrationData());

  // NVRAM refused the zeros: the driver gets its calibration back.
  g_hwm = FakeHwm();
  g_hwm.driver = g_hwm.nvram = {0.5f, 0.5f, 0.5f};
  g_hwm.fail = "nvram";
  EXPECT_EQ(1, TaviDaemon_LibCalClearCalibrationData());
  // NVRAM refusing the zeros makes the clear set the old record back; emptying fail lets the next
  // clear succeed.
  EXPECT_EQ((Calls{"get", "rst", "nvram", "set"}), g_hwm.calls);
  EXPECT_EQ(0.5f, g_hwm.driver.y);
  g_hwm.fail = "";
  EXPECT_EQ(0, TaviDaemon_LibCalClearCalibrationData());
  EXPECT_EQ("", Accuracy());  // the stand-alone clear writes no accuracy
}

TEST_F(AccelNvram, SinglePointStoresTheReadBackAsElement0) {
  g_hwm.measured = {-0.5f, 0.2f, 0.0f};
  // The measured record goes through the same get, set, get, nvram sequence as stored offsets, and
  // element 0 of the store then holds offsets converted from it.
  EXPECT_EQ(0, TaviDaemon_LibCalDoSinglePoint());
  EXPECT_EQ((Calls{"calibration", "get", "set", "get", "nvram"}), g_hwm.calls);
  AccelOffsetRecord stored;
  ASSERT_EQ(0, CalNvm_ReadElement(0, &stored, sizeof stored));
  EXPECT_EQ(-51, stored.x);  // -51.01 truncated toward zero
  EXPECT_EQ(20, stored.y);
  EXPECT_EQ('3', Accuracy()[0]);

  g_hwm = FakeHwm();
  g_hwm.fail = "calibration";
  EXPECT_EQ(1, TaviDaemon_LibCalDoSinglePoint());
  EXPECT_EQ((Calls{"calibration"}), g_hwm.calls);
  EXPECT_EQ("ERR: fail to gsensor_calibration!\n", Errors().back());
}

// NVRAM refuses the measured calibration: the command fails, the driver
// keeps its calibration and the store its old offsets.
TEST_F(AccelNvram, FailedSinglePointLeavesDriverAndStoreAsTheyWere) {
  const AccelOffsetRecord old = {7, 8, 9};
  // Element 0 starts with known offsets, so the test can see that the failed command left them
  // alone.
  ASSERT_EQ(0, CalNvm_WriteElement(0, &old, sizeof old));
  g_hwm.driver = g_hwm.nvram = {0.25f, 0.0f, 0.0f};
  g_hwm.measured = {-0.5f, 0.2f, 0.0f};
  g_hwm.fail = "nvram";
  box_.WriteFile(kAccuracy, "");
  EXPECT_EQ(1, TaviDaemon_LibCalDoSinglePoint());
  EXPECT_EQ(0.25f, g_hwm.driver.x);
  AccelOffsetRecord stored;
  ASSERT_EQ(0, CalNvm_ReadElement(0, &stored, sizeof stored));
  EXPECT_EQ(7, stored.x);
  EXPECT_EQ("", Accuracy());
}

// The library's store refuses the new offsets (its file cannot be replaced):
// driver and NVRAM hold them, but the command reports the failure.
TEST_F(AccelNvram, SinglePointWhoseStoreWriteFailsIsAFailure) {
  g_hwm.measured = {-0.5f, 0.2f, 0.0f};
  // Makes the rename that replaces TVNVM0 fail with EIO; FaultsFired confirms exactly one injected
  // fault was hit.
  box_.SetFaults("rename:TVNVM0:EIO");
  EXPECT_EQ(1, TaviDaemon_LibCalDoSinglePoint());
  EXPECT_EQ(1, HandsetSandbox::FaultsFired());
  box_.SetFaults("");
  // The trailing 1 is the store's failure code.
  EXPECT_EQ("ERR: fail to store the accel calibration: 1\n", Errors().back());
}
