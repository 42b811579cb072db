// The command service calls library, store and calibration entries from its
// own thread while the main loop processes samples. Under the library lock
// both must run side by side without races and without corrupting the store.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <thread>

#include "CalNvm.h"
#include "Daemon.h"
#include "DaemonState.h"
#include "LibraryLock.h"
#include "MotionLib.h"
#include "SimHandset.h"
#include "StoreFile.h"

namespace {

TEST(CycleWithCommands, LockedCommandsBesideTheCycle) {
  setenv("PLATFORM_LOG_STDERR", "0", 1);
  SimHandset sim;
  sim.sandbox().EnterInProcess();
  sim.SetMotion("hardiron 10 5 -3\nnoise 0.05 0.3\nfigure8 30\n");
  sim.SetControl("mflag=1 oflag=1 gflag=1 debug=3");
  ASSERT_EQ(0, Daemon_Start());

  const bool emulated = !std::string(KORVO_EMULATOR).empty();
  const int cycles = emulated ? 300 : 3000;
  std::atomic<bool> done{false};
  std::atomic<int> commands{0};
  std::thread service([&] {
    AccelOffsetRecord offsets = {12, -7, 3};
    while (!done.load()) {
      LibraryLockGuard lock;
      float v = 0;
      EXPECT_EQ(kLibOk, LibCal_GetParam(26, &v));
      EXPECT_EQ(kLibOk, LibCal_SetParam(14, 0.5f));
      MagCalData cached;
      EXPECT_EQ(0, Tavi_LibCalHandler(kSensorMag, 3, &cached));
      EXPECT_EQ(kLibOk, CalNvm_WriteElement(kNvmAccelOffsets, &offsets, sizeof offsets));
      AccelOffsetRecord back{};
      EXPECT_EQ(kLibOk, CalNvm_ReadElement(kNvmAccelOffsets, &back, sizeof back));
      EXPECT_EQ(-7, back.y);
      (void)Daemon_DebugFlags();
      commands.fetch_add(1);
    }
  });
  for (int i = 0; i < cycles; ++i) Daemon_RunCycle();
  done = true;
  service.join();
  EXPECT_GT(commands.load(), 0);
  EXPECT_GE(sim.Records("calidata").size(), static_cast<size_t>(cycles));

  Daemon_Terminate();
  StoreFile_ForceClose();
  unsetenv("HANDSET_ROOT");
}

}  // namespace
