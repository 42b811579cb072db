#ifndef DAEMON_DEBUGSINK_H
#define DAEMON_DEBUGSINK_H

// The daemon's sink of the motion library's LibLog (DebugSink_Write of
// LibBackend.h): the formatted text goes to the Android log at debug priority
// under the tag "TaviDbg". Level and module were already used for filtering
// and do not appear in the output.

#include "LibBackend.h"

#define DEBUG_SINK_TAG "TaviDbg"

#endif  // DAEMON_DEBUGSINK_H
