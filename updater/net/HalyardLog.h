#ifndef HALYARD_NET_HALYARDLOG_H
#define HALYARD_NET_HALYARDLOG_H

// Every libhalyard log line goes to the Android log with this priority and
// tag.
inline constexpr int g_LogPriority = 7;
inline constexpr char g_LogTag[] = "VovivodE2V:";

// printf-style line to the Android log at g_LogPriority with g_LogTag.
void HalyardLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
