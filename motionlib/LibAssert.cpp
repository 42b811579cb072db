/*
 * Ends the process through the Android log assert under the tag TaviDbg.
 */
#include "LibAssert.h"

#include <android/log.h>

void LibAssertFail(const char* stem, int line) {
  __android_log_assert(nullptr, "TaviDbg", "%s:%d: ", stem, line);
}
