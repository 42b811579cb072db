/*
 * Follows a growing capture file by byte offset and turns its complete lines into updater texts.
 * ReadNew reopens the file on each call, appends the new bytes to a carry-over buffer, and hands
 * each complete line to ParseLine. ParseLine keeps only lines whose second tab-separated field
 * equals the updater tag, and unescapes the rest.
 */
#include "ModuleLog.h"

#include <stdio.h>

namespace {
const char kUpdaterTag[] = "VovivodE2V:";
}

bool ModuleLog::ParseLine(const std::string& line, std::string* text) {
  size_t tab1 = line.find('\t');
  if (tab1 == std::string::npos) return false;
  size_t tab2 = line.find('\t', tab1 + 1);
  if (tab2 == std::string::npos) return false;
  if (line.compare(tab1 + 1, tab2 - tab1 - 1, kUpdaterTag) != 0) return false;
  text->clear();
  for (size_t i = tab2 + 1; i < line.size(); ++i) {
    char c = line[i];
    // "\n" becomes a newline, and a backslash before any other character yields that character; a
    // lone backslash at the end is kept.
    if (c == '\\' && i + 1 < line.size()) {
      char e = line[++i];
      text->push_back(e == 'n' ? '\n' : e);
    } else {
      text->push_back(c);
    }
  }
  return true;
}

std::vector<std::string> ModuleLog::ReadNew() {
  std::vector<std::string> out;
  FILE* f = fopen(path_.c_str(), "rb");
  if (f == nullptr) return out;
  if (fseek(f, offset_, SEEK_SET) == 0) {
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
      offset_ += static_cast<long>(n);
      partial_.append(buf, n);
    }
  }
  fclose(f);
  size_t start = 0, end;
  while ((end = partial_.find('\n', start)) != std::string::npos) {
    std::string text;
    if (ParseLine(partial_.substr(start, end - start), &text)) out.push_back(text);
    start = end + 1;
  }
  // Bytes after the last newline stay for the next call, so a line written in two pieces is parsed
  // once, when whole.
  partial_.erase(0, start);
  return out;
}
