#ifndef HALYARD_CLIENT_MODULELOG_H
#define HALYARD_CLIENT_MODULELOG_H

#include <string>
#include <vector>

// Follows the file the log stand-in appends to (PLATFORM_LOG_FILE: one
// "<priority>\t<tag>\t<text>" line per log call, newlines and backslashes in
// the text escaped) and hands back the texts of the updater's lines.
class ModuleLog {
 public:
  explicit ModuleLog(const std::string& path) : path_(path) {}

  // Texts of the complete updater lines appended since the last call, in
  // order, unescaped. A missing file yields nothing.
  std::vector<std::string> ReadNew();

  // One capture line: the updater's text, or false for another tag or a
  // line that is not in the capture layout.
  static bool ParseLine(const std::string& line, std::string* text);

 private:
  std::string path_;
  long offset_ = 0;
  std::string partial_;
};

#endif
