// The name cache, through a counting stand-in for the resolver.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "net/DNSManager.h"

namespace {

// Counts every call to FakeResolver. A lookup that leaves the count unchanged was served from the
// cache; a rise means the resolver was queried again.
std::atomic<int> g_queries{0};
// Last byte of the address "host.test" resolves to.
std::atomic<int> g_lastByte{3};

// Answers "host.test" with one IPv4 address whose last byte is read from g_lastByte at call time,
// "v6.test" with a 16-byte non-IPv4 answer, and any other name with nullptr. The hostent and the
// address arrays are static, so each answer is overwritten by the next call. The count rises even
// for names that fail.
struct hostent* FakeResolver(const char* name) {
  static char v4[4] = {10, 1, 2, 3};
  // Read on each call rather than once. After a test sets g_lastByte to 4, the next real query
  // yields 10.1.2.4.
  v4[3] = static_cast<char>(g_lastByte.load());
  static char v6[16] = {0x20, 0x01, 0x0d, (char)0xb8};
  static char* v4list[] = {v4, nullptr};
  static char* v6list[] = {v6, nullptr};
  static struct hostent answer;
  g_queries++;
  // Cleared on every call so that fields from an earlier answer, such as the length 16, never
  // carry over into the next one.
  std::memset(&answer, 0, sizeof(answer));
  if (std::strcmp(name, "host.test") == 0) {
    answer.h_addrtype = AF_INET;
    answer.h_length = 4;
    answer.h_addr_list = v4list;
    return &answer;
  }
  if (std::strcmp(name, "v6.test") == 0) {
    answer.h_addrtype = AF_INET6;
    answer.h_length = 16;
    answer.h_addr_list = v6list;
    return &answer;
  }
  return nullptr;
}

class DNSManagerTest : public ::testing::Test {
 protected:
  // The cache is cleared first so that no answer left by an earlier test counts as a hit. The
  // count is reset after the fake resolver is installed.
  void SetUp() override {
    DNSManager::ClearCache();
    DNSManager::SetResolver(&FakeResolver);
    g_queries = 0;
    g_lastByte = 3;
  }
  // Restores the default lifetime and the real resolver (nullptr). Later tests in the same process
  // then see the normal cache.
  void TearDown() override {
    DNSManager::SetLifetimeSeconds(g_NameLifetimeSeconds);
    DNSManager::SetResolver(nullptr);
    DNSManager::ClearCache();
  }
};

TEST_F(DNSManagerTest, SecondLookupIsServedFromCache) {
  char address[20] = {0};
  ASSERT_EQ(0, DNSManager::SearchIPFromDNS("host.test", address));
  EXPECT_STREQ("10.1.2.3", address);
  std::memset(address, 0, sizeof(address));
  ASSERT_EQ(0, DNSManager::SearchIPFromDNS("host.test", address));
  EXPECT_STREQ("10.1.2.3", address);
  // Two lookups but one query: the second lookup came from the cache.
  EXPECT_EQ(1, g_queries.load());
  // A name that merely starts like a cached one is a different name.
  EXPECT_EQ(25, DNSManager::SearchIPFromDNS("host.tes", address));
}

// An answer that changes is followed once the old one has expired (the
// lifetime is lowered to 1 s here), or at once after its address failed
// to connect; forgetting one address keeps the other names' answers.
TEST_F(DNSManagerTest, AnswersExpireAndFailedAddressesAreForgotten) {
  DNSManager::SetLifetimeSeconds(1);
  char address[20] = {0};
  ASSERT_EQ(0, DNSManager::SearchIPFromDNS("host.test", address));
  EXPECT_STREQ("10.1.2.3", address);
  g_lastByte = 4;
  ASSERT_EQ(0, DNSManager::SearchIPFromDNS("host.test", address));
  EXPECT_STREQ("10.1.2.3", address) << "still within its lifetime";
  // Sleeps 1.1 s, past the 1 s lifetime set above. The next lookup must query again and so picks
  // up the changed last byte.
  usleep(1100 * 1000);
  ASSERT_EQ(0, DNSManager::SearchIPFromDNS("host.test", address));
  EXPECT_STREQ("10.1.2.4", address);
  EXPECT_EQ(2, g_queries.load());

  // The lifetime goes back to the default, so nothing below expires by time. Only ForgetAddress
  // can drop the host.test entry.
  DNSManager::SetLifetimeSeconds(g_NameLifetimeSeconds);
  ASSERT_EQ(0, DNSManager::InsertNewARPTable("other.test", "10.9.9.9"));
  g_lastByte = 5;
  // Drops the cached entry holding 10.1.2.4. The next lookup goes to the resolver (count 2 to 3)
  // and returns .5, while the hand-inserted other.test entry stays.
  DNSManager::ForgetAddress("10.1.2.4");
  ASSERT_EQ(0, DNSManager::SearchIPFromDNS("host.test", address));
  EXPECT_STREQ("10.1.2.5", address);
  EXPECT_EQ(3, g_queries.load());
  ASSERT_EQ(0, DNSManager::SearchIPFromARPList("other.test", address));
  EXPECT_STREQ("10.9.9.9", address);
}

TEST_F(DNSManagerTest, FailuresAreNotCachedAndNonIPv4IsRefused) {
  char address[20] = {0};
  // The unknown name costs a query each time, because a failed lookup leaves nothing cached.
  EXPECT_EQ(25, DNSManager::SearchIPFromDNS("nowhere.test", address));
  EXPECT_EQ(25, DNSManager::SearchIPFromDNS("nowhere.test", address));
  EXPECT_EQ(2, g_queries.load());
  // An answer that is not AF_INET gets a code of its own, distinct from that of a failed lookup.
  EXPECT_EQ(4108, DNSManager::SearchIPFromDNS("v6.test", address));
  EXPECT_EQ(2, DNSManager::SearchIPFromDNS(nullptr, address));
  EXPECT_EQ(2, DNSManager::SearchIPFromDNS("host.test", nullptr));
}

TEST_F(DNSManagerTest, DottedAddressResolvesToItselfAndIsCached) {
  // The real resolver is used here: a dotted address needs no fake answer.
  DNSManager::SetResolver(nullptr);  // the real resolver
  char address[20] = {0};
  ASSERT_EQ(0, DNSManager::SearchIPFromDNS("127.0.0.1", address));
  EXPECT_STREQ("127.0.0.1", address);
  std::memset(address, 0, sizeof(address));
  // SearchIPFromARPList reads only the cache, so its success shows that the dotted lookup was
  // stored.
  EXPECT_EQ(0, DNSManager::SearchIPFromARPList("127.0.0.1", address));
  EXPECT_STREQ("127.0.0.1", address);
}

TEST_F(DNSManagerTest, ConcurrentLookupsQueryOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; t++) {
    // Four threads of 50 lookups each race on the first miss. The single query counted at the end
    // shows that all 200 lookups share one resolver answer.
    threads.emplace_back([&] {
      for (int i = 0; i < 50; i++) {
        char address[20] = {0};
        if (DNSManager::SearchIPFromDNS("host.test", address) != 0 ||
            std::strcmp(address, "10.1.2.3") != 0) {
          failures++;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(1, g_queries.load());
}

}  // namespace
