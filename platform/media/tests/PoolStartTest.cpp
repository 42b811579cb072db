// Observer messages wait for the process's binder thread pool, as on a
// handset: a client that never starts it never hears from the component.
// (A process of its own: the pool cannot be stopped once started.)

#include <gtest/gtest.h>

#include <binder/ProcessState.h>

#include "OmxTestClient.h"

using namespace android;
using namespace media_tests;

TEST(PoolStartTest, MessagesArriveOnlyAfterStartThreadPool) {
  sp<IOMX> omx = GetOmx();
  ASSERT_TRUE(omx != nullptr);
  sp<TestObserver> observer = new TestObserver();
  IOMX::node_id node;
  ASSERT_EQ(omx->allocateNode("OMX.vndr.video.decoder.avc", observer, &node), OK);
  ASSERT_EQ(omx->sendCommand(node, OMX_CommandStateSet, OMX_StateExecuting), OK);  // -> error event
  omx_message m;
  EXPECT_FALSE(observer->next(&m, 300));
  ProcessState::self()->startThreadPool();
  EXPECT_TRUE(observer->next(&m, 10000));
  EXPECT_EQ(m.type, omx_message::EVENT);
  EXPECT_EQ(omx->freeNode(node), OK);
}
