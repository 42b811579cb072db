#include "LogDatagram.h"

#include <string.h>

namespace {

constexpr uint32_t kKind = 20;
constexpr size_t kHeader = 8;
constexpr size_t kPayloadMax = 4096;

bool Contains(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

}  // namespace

bool ParseLogDatagram(const uint8_t* data, size_t size, LogDatagram* out) {
  if (data == nullptr || size < kHeader) return false;
  uint32_t kind;
  uint16_t t, n;
  memcpy(&kind, data, 4);
  memcpy(&t, data + 4, 2);
  memcpy(&n, data + 6, 2);
  if (kind != kKind || t == 0 || n == 0) return false;
  if (static_cast<size_t>(t) + n > kPayloadMax) return false;
  if (kHeader + t + n != size) return false;
  const char* tag = reinterpret_cast<const char*>(data + kHeader);
  const char* text = tag + t;
  if (tag[t - 1] != '\0' || text[n - 1] != '\0') return false;
  out->tag.assign(tag, strnlen(tag, t - 1));
  out->text.assign(text, strnlen(text, n - 1));
  return true;
}

int InferLogLevel(const LogDatagram& d) {
  if (d.tag == "Performance") return 2;
  // The message follows the "(Func:...|file:line|) " prefix.
  size_t start = d.text.find("|) ");
  std::string msg = start == std::string::npos ? d.text : d.text.substr(start + 3);
  if (Contains(msg, "Warning") || Contains(msg, "We already own")) return 1;
  static const char* const kErrorWords[] = {"ERROR", "error", "Error", "failed", "Could not",
                                            "CANNOT", "NOT FOUND", "not found", "Fail!",
                                            "Incorrect", "Ignor", "not supported",
                                            "could not", "unrecognized"};
  for (const char* w : kErrorWords) {
    if (Contains(msg, w)) return 0;
  }
  return 4;
}

char LevelLetter(int level) {
  switch (level) {
    case 0: return 'E';
    case 1: return 'W';
    case 2: return 'I';
    default: return 'D';
  }
}
