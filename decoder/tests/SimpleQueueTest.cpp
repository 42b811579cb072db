/*
 * Checks that SimpleQueue hands back stored pointers first in, first out, returns null when empty,
 * can be refilled after emptying, leaves the pointed-to data alone when destroyed, and passes
 * items in order between threads when each add and dequeue is wrapped in lock and unlock.
 */
#include "SimpleQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(SimpleQueueTest, FifoOrderAcrossRefills) {
  SimpleQueue q;
  int v[5];
  EXPECT_EQ(nullptr, q.dequeue());
  q.add(&v[0]);
  q.add(&v[1]);
  EXPECT_EQ(&v[0], q.dequeue());
  q.add(&v[2]);
  EXPECT_EQ(&v[1], q.dequeue());
  EXPECT_EQ(&v[2], q.dequeue());
  EXPECT_EQ(nullptr, q.dequeue());
  q.add(&v[3]);  // tail must have been reset when the queue emptied
  EXPECT_EQ(&v[3], q.dequeue());
}

TEST(SimpleQueueTest, DestroyingALongQueueFreesNodesNotData) {
  int datum = 7;
  {
    SimpleQueue q;
    // Adding one pointer many times makes the destructor walk a long chain of nodes.
    for (int i = 0; i < 200000; ++i) q.add(&datum);
  }
  EXPECT_EQ(7, datum);
}

TEST(SimpleQueueTest, ProducerAndConsumerUnderTheLock) {
  SimpleQueue q;
  static int items[1000];
  std::thread producer([&] {
    for (int& it : items) {
      q.lock();
      q.add(&it);
      q.unlock();
    }
  });
  int seen = 0;
  // A null dequeue only means the producer is behind, so the loop keeps polling until all 1000
  // have arrived.
  while (seen < 1000) {
    q.lock();
    void* p = q.dequeue();
    q.unlock();
    if (p != nullptr) {
      EXPECT_EQ(&items[seen], p);
      ++seen;
    }
  }
  producer.join();
}

}  // namespace
