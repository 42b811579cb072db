#ifndef FRAMA_FRAMALOG_H
#define FRAMA_FRAMALOG_H

// The wrapper class logs to the Android log under the tag "Frama" (the
// flat interface uses the diagnostics log instead).

#include <android/log.h>

#define FRAMA_ALOG(prio, ...) __android_log_print(prio, "Frama", __VA_ARGS__)

#endif
