/*
 * Decodes the diagnostics datagram laid out in the header and checks the kind, both lengths, the
 * total size and both closing zeros before copying anything out. It also flattens a string into
 * one printable line for output.
 */
#include "LogDatagram.h"

#include <string.h>

namespace {

constexpr uint32_t kKind = 20;
constexpr size_t kHeader = 8;
constexpr size_t kPayloadMax = 4096;

}  // namespace

bool ParseLogDatagram(const uint8_t* data, size_t size, LogDatagram* out) {
  if (data == nullptr || size < kHeader) return false;
  uint32_t kind;
  uint16_t t, n;
  memcpy(&kind, data, 4);
  memcpy(&t, data + 4, 2);
  memcpy(&n, data + 6, 2);
  if (kind != kKind || t == 0 || n == 0) return false;
  // The combined payload is capped at 4096 bytes and must fill the datagram exactly. For example,
  // T=12 and N=20 require a size of 40.
  if (static_cast<size_t>(t) + n > kPayloadMax) return false;
  if (kHeader + t + n != size) return false;
  const char* tag = reinterpret_cast<const char*>(data + kHeader);
  const char* text = tag + t;
  if (tag[t - 1] != '\0' || text[n - 1] != '\0') return false;
  // strnlen stops at the first zero, so a tag or text with a zero inside it is cut there.
  out->tag.assign(tag, strnlen(tag, t - 1));
  out->text.assign(text, strnlen(text, n - 1));
  return true;
}

int KnownLogLevel(const LogDatagram& d) { return d.tag == "Performance" ? 2 : -1; }

// Example: "a\nb\r\n" has its trailing "\r\n" dropped, and the inner newline is written as the two
// characters backslash-n, giving a\nb on one line.
std::string OneLine(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  std::string line;
  line.reserve(end);
  for (size_t i = 0; i < end; i++) {
    if (text[i] == '\n') {
      line += "\\n";
    } else if (text[i] == '\r') {
      line += "\\r";
    } else {
      line += text[i];
    }
  }
  return line;
}
