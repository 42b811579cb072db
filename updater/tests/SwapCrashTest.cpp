// A verified download survives a crash at any step of its swap: the process
// is killed before each rename and unlink in turn (also once more during
// the start-up that follows), and the next start must load the new file,
// record it installed and keep its version good.

#include <gtest/gtest.h>

#include <string>

#include "HandsetSandbox.h"
#include "StoreBytes.h"

namespace {

const char kDir[] = "/data/data/com.nimbra.app/files/";
const char kNew[] = "verified new library";
const char kNewMd5[] = "B1FEC007A2A0899E3CA484EA76500BC7";

class SwapCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.MakeDirs(kDir);
    sandbox_.AddPreload(HandsetSandbox::LibPath("libhalyard_kill_at_call.so"));
    sandbox_.AddEnv("KILL_UNDER=/data/data/");
    sandbox_.AddEnv("PLATFORM_LOG_STDERR=0");
  }

  std::string File(const std::string& name) const { return sandbox_.Path(kDir + name); }

  // A verified download of libfoo.so waits to be swapped in.
  void Prepare() {
    for (const char* f : {"libfoo.so", "libfoo.so_new", "libfoo.so_delete", "fileDesc.dat.tmp"})
      unlink(File(f).c_str());
    storebytes::Store st;
    st.appVersionName = "1.0";
    st.appVersionBuild = 7;
    st.records.push_back({"libfoo.so", sizeof(kNew) - 1, 1, 0, kNewMd5, "1.1", {}, sequence_});
    storebytes::WriteFile(File("fileDesc.dat"), storebytes::Encode(st));
    storebytes::WriteFile(File("libfoo.so"), "old library");
    storebytes::WriteFile(File("libfoo.so_new"), kNew);
  }

  // Starts the application's first steps, killed before call `killAt` (0:
  // never). Answers the exit status (128 + 9 when killed).
  int Run(int killAt) {
    std::string out = sandbox_.root() + "/child.out";
    pid_t pid = sandbox_.Spawn({HandsetSandbox::BinPath("halyard_swap_child"), kDir, "libfoo.so",
                                std::to_string(killAt)},
                               out, sandbox_.root() + "/child.err");
    int status = HandsetSandbox::Wait(pid, 60000);
    if (status < 0) HandsetSandbox::Kill(pid);
    output_ = storebytes::ReadFile(out);
    return status;
  }

  // After an undisturbed start: the new file is in use and recorded so.
  void ExpectInstalled(const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ("0 " + std::string(kDir) + "libfoo.so\n", output_);
    EXPECT_EQ(kNew, storebytes::ReadFile(File("libfoo.so")));
    for (const char* f : {"libfoo.so_new", "libfoo.so_delete", "fileDesc.dat.tmp"})
      EXPECT_FALSE(sandbox_.Exists(kDir + std::string(f))) << f;
    storebytes::Store st;
    ASSERT_TRUE(storebytes::Decode(storebytes::ReadFile(File("fileDesc.dat")), &st));
    ASSERT_EQ(1u, st.records.size());
    EXPECT_EQ(0u, st.records[0].pending);
    EXPECT_EQ(1u, st.records[0].installed);
    EXPECT_EQ("1.1", st.records[0].version);
    EXPECT_TRUE(st.records[0].bad.empty());
    EXPECT_EQ(sequence_, st.records[0].sequence);
  }

  void KillAtEveryStep();

  HandsetSandbox sandbox_;
  std::string output_;
  // The signed offer's sequence the record holds (0: a store without).
  uint64_t sequence_ = 0;
};

TEST_F(SwapCrashTest, KilledAtAnyStepTheNextStartLoadsTheNewFile) { KillAtEveryStep(); }

// A store with the sequence of a signed offer keeps it through every crash:
// losing it would let an older signed release in again.
TEST_F(SwapCrashTest, KilledAtAnyStepTheSignedOffersSequenceStays) {
  sequence_ = 7;
  KillAtEveryStep();
}

void SwapCrashTest::KillAtEveryStep() {
  int swapSteps = 0;
  for (int first = 1;; ++first) {
    Prepare();
    int status = Run(first);
    if (status == 0) {
      ExpectInstalled("undisturbed");
      break;
    }
    ASSERT_EQ(128 + 9, status) << "kill at " << first << ": " << output_;
    swapSteps = first;
    for (int second = 1;; ++second) {
      // The state the first crash left, then a second crash in the start-up
      // that settles it.
      Prepare();
      ASSERT_EQ(128 + 9, Run(first));
      status = Run(second);
      if (status == 0) {
        ExpectInstalled("killed at " + std::to_string(first));
        break;
      }
      ASSERT_EQ(128 + 9, status) << "kill at " << first << " then " << second;
      ASSERT_EQ(0, Run(0));
      ExpectInstalled("killed at " + std::to_string(first) + " then " + std::to_string(second));
      ASSERT_LT(second, 10);
    }
    ASSERT_LT(first, 10);
  }
  // Rename away, rename in, remove the old copy, rename the store in.
  EXPECT_EQ(4, swapSteps);
}

}  // namespace
