// Recycling of socket events: a reused event is clean apart from its
// buffer, the pool stays bounded, and two threads may take and give at once.

#include <gtest/gtest.h>
#include <string.h>

#include <thread>
#include <vector>

#include "net/Globals.h"
#include "net/PostInfoPool.h"

namespace {

TEST(PostInfoPoolTest, ReadEventsComeBackCleanWithTheirBuffer) {
  PostInfoPool pool;
  PostInfo* first = pool.Take(7, POST_RECV, 100);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, first->data);
  EXPECT_EQ(g_MaxRecvPackageSize, first->capacity);
  memset(first->data, 'x', g_MaxRecvPackageSize);  // the whole buffer is usable
  first->length = 100;
  first->serial = 9;
  first->connected = true;
  char* buffer = first->data;
  pool.Give(first);

  PostInfo* again = pool.Take(8, POST_RECV, g_MaxRecvPackageSize);
  ASSERT_EQ(first, again);
  EXPECT_EQ(buffer, again->data);
  EXPECT_EQ(8, again->socket);
  EXPECT_EQ(POST_RECV, again->kind);
  EXPECT_EQ(0, again->length);
  EXPECT_EQ(0u, again->serial);
  EXPECT_FALSE(again->connected);

  // Other events carry no buffer and never take a pooled one.
  PostInfo* close = pool.Take(8, POST_CLOSE);
  ASSERT_NE(nullptr, close);
  EXPECT_NE(again, close);
  EXPECT_EQ(nullptr, close->data);
  pool.Give(close);
  pool.Give(again);
  pool.Give(nullptr);

  // A larger read than the standard size gets a buffer of its own size.
  PostInfo* big = pool.Take(1, POST_RECV, g_MaxRecvPackageSize + 1);
  ASSERT_NE(nullptr, big);
  EXPECT_NE(first, big);
  EXPECT_EQ(g_MaxRecvPackageSize + 1, big->capacity);
  pool.Give(big);
}

TEST(PostInfoPoolTest, TwoThreadsTakeAndGiveBeyondThePoolSize) {
  PostInfoPool pool;
  const int kEvents = 3 * static_cast<int>(PostInfoPool::kMaxPooled);
  std::vector<PostInfo*> taken;
  for (int i = 0; i < kEvents; i++) taken.push_back(pool.Take(i, POST_RECV, 10));
  // One thread gives back while the other takes and fills new ones.
  std::thread giver([&] {
    for (PostInfo* info : taken) pool.Give(info);
  });
  for (int i = 0; i < kEvents; i++) {
    PostInfo* info = pool.Take(i, POST_RECV, g_MaxRecvPackageSize);
    ASSERT_NE(nullptr, info);
    memset(info->data, 'y', g_MaxRecvPackageSize);
    pool.Give(info);
  }
  giver.join();
  pool.Drain();  // the rest is freed by the destructor; ASan checks both
}

}  // namespace
