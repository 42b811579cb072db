// Locks, the auto-reset event, threads and the FIFO list.

#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "net/AutoLock.h"
#include "net/BaseThread.h"
#include "net/CriticalSectionLock.h"
#include "net/DequeList.h"
#include "net/Event.h"
#include "net/RAIIPtr.h"

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(EventTest, SignalsCollapseAndEachWaitConsumesOne) {
  Event event;
  ASSERT_EQ(0, event.CreateEvent());
  // Set before any waiter: the next wait returns at once.
  ASSERT_EQ(0, event.SetEvent());
  ASSERT_EQ(0, event.SetEvent());
  ASSERT_EQ(0, event.WaitForSingleObject());

  // The two sets collapsed into one: a second wait blocks until the next set.
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    event.WaitForSingleObject();
    woke = true;
  });
  SleepMs(100);
  EXPECT_FALSE(woke.load());
  ASSERT_EQ(0, event.SetEvent());
  waiter.join();
  EXPECT_TRUE(woke.load());
  EXPECT_EQ(0, event.CloseEvent());
}

TEST(EventTest, TimedWaitAutoResetsAndTimesOut) {
  Event ev;
  ASSERT_EQ(0, ev.CreateEvent());
  EXPECT_EQ(ETIMEDOUT, ev.WaitForSingleObject(20));
  ev.SetEvent();
  ev.SetEvent();
  EXPECT_EQ(0, ev.WaitForSingleObject(20));
  EXPECT_EQ(ETIMEDOUT, ev.WaitForSingleObject(20));
  ev.SetEvent();
  EXPECT_EQ(0, ev.WaitForSingleObject());
  EXPECT_EQ(0, ev.CloseEvent());
}

TEST(EventTest, UncreatedEventRefusesInsteadOfBlocking) {
  Event event;
  EXPECT_EQ(24579, event.SetEvent());
  EXPECT_NE(0, event.WaitForSingleObject());
}

// A queue next to an event, used the way the handler thread uses it: one
// item per wake-up, re-signalling while items remain. Nothing may be lost.
TEST(EventTest, QueueWithResignalLosesNothing) {
  Event event;
  ASSERT_EQ(0, event.CreateEvent());
  CriticalSectionLock lock;
  DequeList<int> queue;
  const int kItems = 2000;
  std::atomic<long> sum{0};
  std::thread consumer([&] {
    int taken = 0;
    while (taken < kItems) {
      event.WaitForSingleObject();
      AutoLock<CriticalSectionLock> guard(&lock);
      if (!queue.empty()) {
        sum += queue.front();
        queue.pop_front();
        taken++;
      }
      if (!queue.empty()) event.SetEvent();
    }
  });
  for (int i = 1; i <= kItems; i++) {
    AutoLock<CriticalSectionLock> guard(&lock);
    queue.push_back(i);
    event.SetEvent();
  }
  consumer.join();
  EXPECT_EQ(static_cast<long>(kItems) * (kItems + 1) / 2, sum.load());
}

TEST(CriticalSectionLockTest, OwnerRelocksAndOthersWaitForLastUnlock) {
  CriticalSectionLock lock;
  ASSERT_EQ(0, lock.Lock());
  ASSERT_EQ(0, lock.Lock());  // would deadlock if not recursive
  std::atomic<bool> entered{false};
  std::thread other([&] {
    AutoLock<CriticalSectionLock> guard(&lock);
    entered = true;
  });
  SleepMs(50);
  EXPECT_FALSE(entered.load());
  lock.UnLock();
  SleepMs(50);
  EXPECT_FALSE(entered.load());  // still held once
  lock.UnLock();
  other.join();
  EXPECT_TRUE(entered.load());
}

class FlagThread : public BaseThread {
 public:
  std::atomic<bool> ran{false};

 protected:
  void ThreadProc() override { ran = true; }
};

TEST(BaseThreadTest, RunsAtOnceOrOnlyAfterResume) {
  FlagThread now;
  ASSERT_EQ(0, now.CreateThread(eThreadRunNow));
  EXPECT_EQ(0, now.JoinThread(nullptr));
  EXPECT_TRUE(now.ran.load());

  FlagThread suspended;
  ASSERT_EQ(0, suspended.CreateThread(eThreadSuspended));
  SleepMs(100);
  EXPECT_FALSE(suspended.ran.load());
  EXPECT_EQ(0, suspended.ResumeThread());
  EXPECT_EQ(0, suspended.JoinThread(nullptr));
  EXPECT_TRUE(suspended.ran.load());

  FlagThread never;
  EXPECT_EQ(0, never.JoinThread(nullptr));  // never started: nothing to join
}

TEST(DequeListTest, KeepsOrderAndRemovesSelectively) {
  DequeList<std::string> list;
  EXPECT_TRUE(list.empty());
  for (const char* s : {"a", "b", "c", "d", "e"}) list.push_back(s);
  int disposed = 0;
  list.remove_if([](const std::string& s) { return s == "a" || s == "c" || s == "e"; },
                 [&](std::string&) { disposed++; });
  EXPECT_EQ(3, disposed);
  EXPECT_EQ("b", list.front());
  list.pop_front();
  EXPECT_EQ("d", list.front());
  list.pop_front();
  EXPECT_TRUE(list.empty());
  // The tail was fixed up: appending after removals still works.
  list.push_back("f");
  list.push_back("g");
  EXPECT_EQ("f", list.front());
  list.clear();
  EXPECT_TRUE(list.empty());
}

TEST(RAIIPtrTest, HandsOutTheBuffer) {
  char* raw = new char[16]();
  RAIIPtr owner(raw);
  EXPECT_EQ(raw, owner.getPtr());  // freed at scope end (checked by ASan)
}

}  // namespace
