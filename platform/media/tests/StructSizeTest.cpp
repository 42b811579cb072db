// The OpenMAX IL structures have the handset's sizes on the 32-bit target.

#include <gtest/gtest.h>

#include <OMX_Component.h>
#include <OMX_IVCommon.h>
#include <OMX_Video.h>

#if defined(__arm__)
// Pins the sizes of three OpenMAX IL structures, and the offset of the port definition's format
// field, on 32-bit ARM. They are checked at compile time and again in a runtime test, which is
// skipped on other targets.
static_assert(sizeof(OMX_PARAM_PORTDEFINITIONTYPE) == 96, "port definition");
static_assert(sizeof(OMX_VIDEO_PARAM_PORTFORMATTYPE) == 28, "port format");
static_assert(sizeof(OMX_CONFIG_RECTTYPE) == 28, "crop rectangle");
#endif

TEST(StructSizeTest, PortDefinitionFormatAndCropOnTheHandsetAbi) {
#if defined(__arm__)
  EXPECT_EQ(sizeof(OMX_PARAM_PORTDEFINITIONTYPE), 96u);
  EXPECT_EQ(sizeof(OMX_VIDEO_PARAM_PORTFORMATTYPE), 28u);
  EXPECT_EQ(sizeof(OMX_CONFIG_RECTTYPE), 28u);
  EXPECT_EQ(offsetof(OMX_PARAM_PORTDEFINITIONTYPE, format), 40u);
#else
  GTEST_SKIP() << "sizes are fixed on armhf only (OMX_U32 is unsigned long)";
#endif
}
