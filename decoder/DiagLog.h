#ifndef DECODER_DIAGLOG_H
#define DECODER_DIAGLOG_H

// Diagnostics log of the decoder library: every trace, warning, error and
// frame-rate line goes as one UDP datagram to the decoder log server on
// 127.0.0.1:10003. Datagram layout (native byte order):
//   u32 kind (20) | u16 tag length T | u16 text length N | tag\0 | text\0
// with T and N counting the terminating zero and T + N <= 4096.
//
// A missing server only means lost datagrams; nothing here ever blocks or
// reports to the decoding code.

#include <stddef.h>

#include "FramaExport.h"

namespace frama {

enum LogLevel { kLogError = 0, kLogWarning = 1, kLogPerformance = 2, kLogTrace = 4 };

constexpr int kLogServerPort = 10003;
constexpr unsigned kLogMessageKind = 20;
constexpr size_t kLogPayloadMax = 4096;    // T + N
constexpr size_t kLogFormatBuffer = 4097;  // formatting buffers, zero filled

// Builds the datagram for (tag, text) into out (at least 8 + 4096 bytes);
// returns its length. The text, then the tag, is cut to keep T + N <= 4096.
size_t BuildLogDatagram(const char* tag, const char* text, char* out, size_t out_size);

// Formats "(Func:%s|%s:%d|) %s" with only the last component of `file`,
// and sends it under `tag`. Levels above 4 are dropped.
void LogLine(int level, const char* tag, const char* file, int line, const char* func,
             const char* fmt, ...) __attribute__((format(printf, 6, 7)));

}  // namespace frama

// Exported writer operations.
// Returns bytes sent, or -1 when the writer can't be opened (or the send error).
FRAMA_EXPORT int PrintLogToSvr(const char* tag, const char* text);
// 1 just opened, 0 already open or connect failed, -1 no socket.
FRAMA_EXPORT int OpenLogWriter();
// Closes the writer when open; returns the close result (0 when nothing open).
FRAMA_EXPORT int CloseLogWriter();

// Shorthands used by every source file of the library.
#define OMX_LOG(level, ...) \
  ::frama::LogLine((level), "Omx", __FILE__, __LINE__, __func__, __VA_ARGS__)
#define OMX_LOGE(...) OMX_LOG(::frama::kLogError, __VA_ARGS__)
#define OMX_LOGW(...) OMX_LOG(::frama::kLogWarning, __VA_ARGS__)
#define OMX_LOGT(...) OMX_LOG(::frama::kLogTrace, __VA_ARGS__)
#define PERF_LOG(...) \
  ::frama::LogLine(::frama::kLogPerformance, "Performance", __FILE__, __LINE__, __func__, __VA_ARGS__)

#endif
