// Counts heap allocations while the daemon runs many cycles on the simulated
// handset in process: the cycle (and the library re-open of the waiting
// sequence) must not allocate at all.

#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>

#include "Daemon.h"
#include "LibAdapter.h"
#include "LibraryLock.h"
#include "SimHandset.h"
#include "StoreFile.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
void Count() {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
  Count();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  Count();
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
  Count();
  return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
  Count();
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
  Count();
  *out = __libc_memalign(a, n);
  return *out ? 0 : 12;
}
void* aligned_alloc(size_t a, size_t n) {
  Count();
  return __libc_memalign(a, n);
}
void free(void* p) { __libc_free(p); }
}

namespace {

int CyclesToCount() { return std::string(KORVO_EMULATOR).empty() ? 3000 : 300; }

class AllocTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    setenv("PLATFORM_LOG_STDERR", "0", 1);
    sim_.sandbox().EnterInProcess();
    sim_.SetMotion("hardiron 20 -10 5\nsoftiron 1.1 0.9 1.0\nnoise 0.05 0.3\nfigure8 20\nturn 5 z 60\nwalk 5\n");
    sim_.SetControl(std::string("mflag=1 oflag=1 gflag=1 pacing=0 ") + GetParam());
    ASSERT_EQ(0, Daemon_Start());
    for (int i = 0; i < 100; ++i) Daemon_RunCycle();  // first-use work (lazy libc state)
  }
  void TearDown() override {
    Daemon_Terminate();
    StoreFile_ForceClose();
    unsetenv("HANDSET_ROOT");
  }
  SimHandset sim_;
};

TEST_P(AllocTest, CyclesDoNotAllocate) {
  // The counter sees allocations made through any path.
  g_allocations = 0;
  g_counting = true;
  void* volatile probe = malloc(16);
  free(probe);
  std::string* volatile text = new std::string(100, 'x');
  delete text;
  g_counting = false;
  ASSERT_EQ(3, g_allocations.load());  // malloc, the string object, its buffer

  g_allocations = 0;
  g_counting = true;
  const int cycles = CyclesToCount();
  for (int i = 0; i < cycles; ++i) Daemon_RunCycle();
  {
    LibraryLockGuard lock;
    _InitLib();  // what the waiting sequence runs on every re-enable
  }
  g_counting = false;
  EXPECT_EQ(0, g_allocations.load());
  // The cycles really ran through the library and the outputs.
  EXPECT_GE(sim_.Records("calidata").size(), static_cast<size_t>(cycles));
  EXPECT_GT(sim_.Records("posture").size(), 0u);
  EXPECT_GT(sim_.Records("gyro").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(DebugFlags, AllocTest, ::testing::Values("debug=0", "debug=3"));

}  // namespace
