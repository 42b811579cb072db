/*
 * Passes each formatted library message to the Android log unchanged.
 */
#include "DebugSink.h"

#include <android/log.h>

void DebugSink_Write(int /*level*/, int /*module*/, const char* format, va_list args) {
  __android_log_vprint(ANDROID_LOG_DEBUG, DEBUG_SINK_TAG, format, args);
}
