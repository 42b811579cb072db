#ifndef DAEMON_DEBUGSINK_H
#define DAEMON_DEBUGSINK_H

// Sink of the motion library's LibLog: the formatted text goes to the Android
// log at debug priority under the tag "TaviDbg". Level and module were
// already used for filtering and do not appear in the output.

#include <stdarg.h>

#define DEBUG_SINK_TAG "TaviDbg"

void DebugSink_Write(int level, int module, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

#endif  // DAEMON_DEBUGSINK_H
