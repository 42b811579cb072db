// Platform objects whose contracts the decoder's buffer handling relies on.

#include <gtest/gtest.h>

#include <string.h>

#include <binder/MemoryDealer.h>
#include <media/stagefright/MediaBuffer.h>
#include <media/stagefright/MetaData.h>

using namespace android;

namespace {

// Counts returns and remembers the last buffer, so the test can tell which release handed the
// buffer back.
class CountingObserver : public MediaBufferObserver {
 public:
  void signalBufferReturned(MediaBuffer* b) override {
    returned++;
    last = b;
  }
  int returned = 0;
  MediaBuffer* last = nullptr;
};

// Two references are taken, so the first release leaves one. Only the release that reaches zero
// passes the buffer to its observer, which keeps it alive. reset then clears the metadata and
// restores the full range.
TEST(PlatformObjectsTest, MediaBufferGoesBackToItsObserverOnLastRelease) {
  char bytes[64];
  MediaBuffer* b = new MediaBuffer(bytes, sizeof(bytes));
  CountingObserver obs;
  b->setObserver(&obs);
  b->add_ref();
  b->add_ref();
  b->release();
  EXPECT_EQ(obs.returned, 0);
  b->release();
  EXPECT_EQ(obs.returned, 1);
  EXPECT_EQ(obs.last, b);
  EXPECT_EQ(b->refcount(), 0);
  b->set_range(8, 16);
  EXPECT_EQ(b->range_offset(), 8u);
  b->meta_data()->setInt64(kKeyTime, 42);
  b->reset();
  EXPECT_FALSE(b->meta_data()->hasKey(kKeyTime));
  EXPECT_EQ(b->range_length(), sizeof(bytes));
  b->setObserver(nullptr);
  b->release();  // without an observer and references: deleted
}

// A key written as a rect cannot be read back as an int64, so each key keeps the type it was
// stored with.
TEST(PlatformObjectsTest, MetaDataKeepsTypesApart) {
  sp<MetaData> m = new MetaData;
  m->setRect(kKeyCropRect, 0, 0, 1365, 765);
  m->setCString(kKeyMIMEType, "video/raw");
  int32_t l, t, r, b;
  ASSERT_TRUE(m->findRect(kKeyCropRect, &l, &t, &r, &b));
  EXPECT_EQ(r, 1365);
  int64_t time;
  EXPECT_FALSE(m->findInt64(kKeyCropRect, &time));
  const char* mime;
  ASSERT_TRUE(m->findCString(kKeyMIMEType, &mime));
  EXPECT_STREQ(mime, "video/raw");
  // Fixes kKeyTime's numeric value as a constant.
  EXPECT_EQ(kKeyTime, 0x74696d65u);
}

TEST(PlatformObjectsTest, DealerHandsOutDisjointRangesThatComeBack) {
  // The decoder sizes a dealer as count x size and takes count ranges.
  const size_t size = 1000 * 3, count = 6;
  // Six ranges of 3000 bytes fill the 18000-byte heap exactly. Each range is filled with its own
  // value (1 to 6), so any overlap would show at a range's last byte.
  sp<MemoryDealer> dealer = new MemoryDealer(count * size, "OMXWrapper");
  std::vector<sp<IMemory>> blocks;
  for (size_t i = 0; i < count; i++) {
    sp<IMemory> m = dealer->allocate(size);
    ASSERT_TRUE(m != nullptr) << "block " << i;
    ASSERT_EQ(m->size(), size);
    memset(m->pointer(), (int)i + 1, size);
    blocks.push_back(m);
  }
  for (size_t i = 0; i < count; i++) {
    const uint8_t* p = static_cast<const uint8_t*>(blocks[i]->pointer());
    EXPECT_EQ(p[0], i + 1);
    EXPECT_EQ(p[size - 1], i + 1) << "ranges overlap";
  }
  // A request for the whole heap fails while any range is held.
  EXPECT_TRUE(dealer->allocate(dealer->getMemoryHeap()->getSize()) == nullptr);
  // Dropping the last reference returns its range to the dealer: 15000 bytes stay allocated, and
  // the same 3000 bytes can be allocated again.
  blocks.pop_back();
  EXPECT_EQ(dealer->allocatedBytes(), (count - 1) * size);
  EXPECT_TRUE(dealer->allocate(size) != nullptr) << "a dropped range is reusable";
}

}  // namespace
