/*
 * Reads back the log capture file. Each line is split at its first two tabs into priority, tag and
 * text, and the escapes are undone. The constructor empties the file and exports its path in
 * PLATFORM_LOG_FILE, and the destructor removes the variable. Lines rereads the whole file on
 * every call, and Texts and Contains filter what it returns.
 */
#include "LogCapture.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

// Backslash-n becomes a newline, and a backslash before any other character yields that character,
// so two backslashes give one. A lone trailing backslash is kept.
std::string Unescape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      out.push_back(s[i] == 'n' ? '\n' : s[i]);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

LogCapture::LogCapture(const std::string& path) : path_(path) {
  Clear();
  setenv("PLATFORM_LOG_FILE", path_.c_str(), 1);
}

LogCapture::~LogCapture() { unsetenv("PLATFORM_LOG_FILE"); }

void LogCapture::Clear() { std::ofstream(path_, std::ios::trunc); }

std::vector<LogLine> LogCapture::Lines(const std::string& tag) const {
  std::vector<LogLine> lines;
  std::ifstream in(path_);
  std::string raw;
  while (std::getline(in, raw)) {
    size_t t1 = raw.find('\t');
    // Lines with fewer than two tabs are skipped; any later tabs stay in the text.
    if (t1 == std::string::npos) continue;
    size_t t2 = raw.find('\t', t1 + 1);
    if (t2 == std::string::npos) continue;
    LogLine line;
    // A priority that is not a number reads as 0.
    line.priority = std::atoi(raw.substr(0, t1).c_str());
    line.tag = Unescape(raw.substr(t1 + 1, t2 - t1 - 1));
    line.text = Unescape(raw.substr(t2 + 1));
    if (tag.empty() || line.tag == tag) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> LogCapture::Texts(const std::string& tag, int priority) const {
  std::vector<std::string> texts;
  for (const LogLine& l : Lines(tag)) {
    if (priority < 0 || l.priority == priority) texts.push_back(l.text);
  }
  return texts;
}

bool LogCapture::Contains(const std::string& tag, const std::string& text) const {
  for (const LogLine& l : Lines(tag)) {
    if (l.text == text) return true;
  }
  return false;
}

namespace {

// Allocated on the heap so that it is still there when RemovePrivatePaths runs at exit.
std::vector<std::string>* g_private_paths = nullptr;

void RemovePrivatePaths() {
  for (const std::string& path : *g_private_paths) unlink(path.c_str());
}

}  // namespace

std::string PrivateLogPath(const std::string& name) {
  const char* dir = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp, e.g. name "x" in process 42 gives
  // "/tmp/x.42.log".
  std::string path = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  path += "/" + name + "." + std::to_string(getpid()) + ".log";
  // The exit handler is registered only once, with the first path.
  if (g_private_paths == nullptr) {
    g_private_paths = new std::vector<std::string>;
    atexit(RemovePrivatePaths);
  }
  g_private_paths->push_back(path);
  return path;
}
