#ifndef MOTIONLIB_LIBLOG_H
#define MOTIONLIB_LIBLOG_H

// The library's own log channel. A message is emitted only when its level
// (outside 0..3 counts as 0) is not above the threshold of its module
// (outside 0..9 counts as 0). All thresholds start at 0, so level 2 and 3
// messages are quiet unless a test raises them with LibLog_SetThreshold.
// Emitted text goes to the host's debug sink (LibBackend.h).

#include <stdarg.h>

void LibLog(int level, int module, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LibLog_SetThreshold(int module, int level);

#endif  // MOTIONLIB_LIBLOG_H
