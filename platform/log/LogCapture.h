#ifndef PLATFORM_LOG_LOGCAPTURE_H
#define PLATFORM_LOG_LOGCAPTURE_H

// Reads the log stand-in's capture file (PLATFORM_LOG_FILE) back as lines,
// for tests that compare a component's exact log output.

#include <string>
#include <vector>

struct LogLine {
  int priority = 0;
  std::string tag;
  std::string text;
};

class LogCapture {
 public:
  // Points PLATFORM_LOG_FILE at `path` (truncated) for this process and the
  // children it starts afterwards.
  explicit LogCapture(const std::string& path);
  ~LogCapture();

  const std::string& path() const { return path_; }
  // All lines captured so far, optionally only those with `tag`.
  std::vector<LogLine> Lines(const std::string& tag = "") const;
  // Texts of the lines with `tag` (and `priority` if >= 0).
  std::vector<std::string> Texts(const std::string& tag, int priority = -1) const;
  bool Contains(const std::string& tag, const std::string& text) const;
  void Clear();

 private:
  std::string path_;
};

// A capture file name under the temporary directory that no other process
// uses ("<dir>/<name>.<pid>.log"): tests of other builds and checkouts may run
// at the same time on one machine. Removed when the process exits.
std::string PrivateLogPath(const std::string& name);

#endif
