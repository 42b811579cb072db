/*
 * Tests a FIFO that lines up resampled samples from several channels at one rate. Each push queues
 * a sample on its channel; once every channel has a head close enough in time, one frame is
 * written in channel order and those heads are removed, while heads too old to match are dropped.
 * Init takes a rate and a channel count and leaves the FIFO unchanged when it refuses them. A full
 * channel loses its oldest record, and a pairing limit of zero never forms a frame.
 */
#include <gtest/gtest.h>

#include "SyncFifo.h"

namespace {

ResampledSample At(double t, float x = 0) { return {t, x, 0, 0}; }

class SyncFifoTest : public ::testing::Test {
 protected:
  // Every fixture test runs at 32 Hz with two channels, so one period is 0.03125 s and 1.5 periods
  // is 0.046875 s.
  void SetUp() override { ASSERT_EQ(1, SyncFifo_Init(&fifo_, 32, 2)); }
  int Push(int channel, double t, float x = 0) {
    ResampledSample r = At(t, x);
    // A pairing limit of 5 is passed on every push; with 0, as the last test shows, no frame is
    // formed.
    return SyncFifo_Push(&fifo_, channel, &r, frame_, 5);
  }
  SyncFifo fifo_;
  ResampledSample frame_[SYNC_FIFO_CHANNELS];
};

TEST(SyncFifoInit, RejectsBadArgumentsWithoutChanges) {
  SyncFifo f;
  ASSERT_EQ(1, SyncFifo_Init(&f, 64, 2));
  EXPECT_EQ(0, SyncFifo_Init(&f, 0, 2));
  EXPECT_EQ(0, SyncFifo_Init(&f, -5, 2));
  // A count of 4 channels is refused, and the checks below show that the earlier 64 Hz,
  // two-channel setup survives every refusal.
  EXPECT_EQ(0, SyncFifo_Init(&f, 32, 4));
  EXPECT_EQ(0, SyncFifo_Init(nullptr, 32, 2));
  EXPECT_EQ(64, f.rate);
  EXPECT_EQ(2, f.channels);
}

TEST_F(SyncFifoTest, WaitsForEveryChannelAndKeepsTheRecord) {
  EXPECT_EQ(0, Push(1, 0.0, 7));
  EXPECT_EQ(1, SyncFifo_Count(&fifo_, 1));
  EXPECT_EQ(1, Push(0, 0.0, 3));
  EXPECT_FLOAT_EQ(3, frame_[0].x);  // channel order
  EXPECT_FLOAT_EQ(7, frame_[1].x);
  EXPECT_EQ(0, SyncFifo_Count(&fifo_, 0));
  EXPECT_EQ(0, SyncFifo_Count(&fifo_, 1));
}

TEST_F(SyncFifoTest, DropsStaleHeadsBeyondOnePointFivePeriods) {
  const double p = 1.0 / 32;
  Push(0, 0 * p);
  Push(0, 1 * p);
  Push(0, 2 * p);
  Push(0, 3 * p);
  // Channel 1 starts at 3p: heads 0, 1p are more than 1.5 periods old; 2p is
  // within (1p apart) and pairs.
  ASSERT_EQ(1, Push(1, 3 * p, 9));
  EXPECT_DOUBLE_EQ(2 * p, frame_[0].t);
  EXPECT_DOUBLE_EQ(3 * p, frame_[1].t);
  EXPECT_EQ(1, SyncFifo_Count(&fifo_, 0));
}

TEST_F(SyncFifoTest, OnlyOneFramePerPush) {
  for (int i = 0; i < 3; ++i) Push(0, i / 32.0);
  Push(1, 0.0);  // pairs with 0.0
  EXPECT_EQ(2, SyncFifo_Count(&fifo_, 0));
  EXPECT_EQ(1, Push(1, 1 / 32.0));
  EXPECT_EQ(1, SyncFifo_Count(&fifo_, 0));
}

TEST_F(SyncFifoTest, FullChannelLosesItsOldestRecord) {
  for (int i = 0; i < SYNC_FIFO_SLOTS; ++i) EXPECT_EQ(0, Push(0, i / 32.0, static_cast<float>(i)));
  EXPECT_EQ(16, SyncFifo_Count(&fifo_, 0));
  EXPECT_EQ(0, Push(0, 16 / 32.0, 16));
  EXPECT_EQ(16, SyncFifo_Count(&fifo_, 0));
  // The head is now record 1; a matching record on channel 1 pairs with it.
  ASSERT_EQ(1, Push(1, 1 / 32.0));
  EXPECT_FLOAT_EQ(1, frame_[0].x);
}

TEST_F(SyncFifoTest, RefusesBadChannelAndNullArguments) {
  ResampledSample r = At(0);
  EXPECT_EQ(0, SyncFifo_Push(&fifo_, 3, &r, frame_, 5));
  EXPECT_EQ(0, SyncFifo_Push(&fifo_, -1, &r, frame_, 5));
  EXPECT_EQ(0, SyncFifo_Push(&fifo_, 0, nullptr, frame_, 5));
  EXPECT_EQ(0, SyncFifo_Push(&fifo_, 0, &r, nullptr, 5));
  EXPECT_EQ(0, SyncFifo_Push(nullptr, 0, &r, frame_, 5));
  EXPECT_EQ(0, SyncFifo_Count(&fifo_, 0));
}

TEST_F(SyncFifoTest, ZeroMaxPairsNeverPairs) {
  ResampledSample r = At(0);
  SyncFifo_Push(&fifo_, 0, &r, frame_, 0);
  EXPECT_EQ(0, SyncFifo_Push(&fifo_, 1, &r, frame_, 0));
  EXPECT_EQ(1, SyncFifo_Count(&fifo_, 1));
}

}  // namespace
