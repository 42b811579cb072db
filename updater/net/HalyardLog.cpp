/*
 * Passes the arguments on as a va_list to the Android log.
 */
#include "net/HalyardLog.h"

#include <android/log.h>
#include <stdarg.h>

void HalyardLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  __android_log_vprint(g_LogPriority, g_LogTag, format, args);
  va_end(args);
}
