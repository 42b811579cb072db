/*
 * Reads a CSV sensor log into replay samples. ParseReplayColumns and ParseAxisMap turn
 * command-line texts into the column names to look for and each sensor's axis order, sign and
 * scale. ParseReplayLog walks the text line by line. Blank and # lines are skipped, and the first
 * other line goes to ParseHeader, which finds the time column and the six value columns. Each
 * later line is checked for field count, finite numbers, time that never goes back and a bounded
 * span, then mapped through the two axis maps and range-checked. Any failure leaves the samples
 * empty and one message naming the line.
 */
#include "ReplayLog.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// Larger readings do not fit the drivers' texts (thousandths in 32 bits).
const double kMaxReading = 1e6;
// Ten years of recording, far below what 64-bit microseconds hold.
const double kMaxSpanUs = 3.2e14;

// The default column names, which are also the role names of --columns. Slots 0-2 feed the
// accelerometer map and 3-5 the magnetometer map.
const char* const kValueColumns[6] = {"ax", "ay", "az", "mx", "my", "mz"};

// Only blanks and tabs are trimmed; a line of nothing else becomes "".
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Trims each field, and like any comma split it always returns at least one element.
std::vector<std::string> SplitCommas(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    out.push_back(Trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

// Cuts the field to 24 characters plus "..." and shows control and non-ASCII bytes as "?" before
// quoting it. Bytes above 0x7e are negative as signed chars and fall under the first test.
std::string Shown(const std::string& field) {
  std::string s = field.size() > 24 ? field.substr(0, 24) + "..." : field;
  for (char& c : s)
    if (c < 0x20 || c > 0x7e) c = '?';
  return "\"" + s + "\"";
}

// Always returns false, so callers can write return Fail(...).
bool Fail(int line, const std::string& what, std::string* error) {
  *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// A finite decimal number filling the whole field.
bool ParseNumber(const std::string& field, double* value, std::string* why) {
  if (field.empty()) {
    *why = "is empty";
    return false;
  }
  char* end = nullptr;
  errno = 0;
  double v = strtod(field.c_str(), &end);
  if (end == field.c_str() || *end != '\0') {
    *why = Shown(field) + " is not a number";
    return false;
  }
  if (!isfinite(v) || errno == ERANGE) {
    *why = Shown(field) + " is not a finite number";
    return false;
  }
  *value = v;
  return true;
}

// count is the header's field count, which every data line must match. time_unit_us converts the
// time column to microseconds.
struct Columns {
  int time = -1;
  double time_unit_us = 0;
  int value[6] = {-1, -1, -1, -1, -1, -1};
  size_t count = 0;
  std::string shown[6];  // how errors name each value column
};

bool ParseHeader(const std::string& line, int number, const ReplayColumns& wanted, Columns* c,
                 std::string* error) {
  std::vector<std::string> names = SplitCommas(line);
  c->count = names.size();
  const std::string time_ms = wanted.time_ms.empty() ? "time_ms" : wanted.time_ms;
  const std::string time_s = wanted.time_s.empty() ? "time_s" : wanted.time_s;
  for (size_t i = 0; i < names.size(); i++) {
    const std::string& n = names[i];
    // A mapping names one time column; without one either default does.
    const bool ms = wanted.time_s.empty() && n == time_ms;
    const bool sec = wanted.time_ms.empty() && n == time_s;
    if (ms || sec) {
      if (c->time >= 0) return Fail(number, "two time columns in the header", error);
      c->time = static_cast<int>(i);
      c->time_unit_us = ms ? 1e3 : 1e6;
    }
    for (int k = 0; k < 6; k++) {
      // A mapped name replaces the default for its role, so with ax=accel_x a column literally
      // named "ax" is no longer taken.
      const std::string& name = wanted.value[k].empty() ? kValueColumns[k] : wanted.value[k];
      if (n != name) continue;
      if (c->value[k] >= 0) return Fail(number, "column " + n + " appears twice in the header", error);
      c->value[k] = static_cast<int>(i);
      // A mapped column is shown as e.g. "accel_x (ax)" in later errors, so both names appear.
      c->shown[k] = n == kValueColumns[k] ? n : n + " (" + kValueColumns[k] + ")";
    }
  }
  // Every column that is missing, and what the header holds instead.
  std::string missing;
  auto add = [&missing](const std::string& what) { missing += (missing.empty() ? "" : ", ") + what; };
  if (c->time < 0) {
    if (!wanted.time_ms.empty()) add(wanted.time_ms + " (time_ms)");
    else if (!wanted.time_s.empty()) add(wanted.time_s + " (time_s)");
    else add("time_ms or time_s");
  }
  for (int k = 0; k < 6; k++) {
    if (c->value[k] >= 0) continue;
    add(wanted.value[k].empty() ? std::string(kValueColumns[k])
                                : wanted.value[k] + " (" + kValueColumns[k] + ")");
  }
  if (missing.empty()) return true;
  std::string found;
  for (const std::string& n : names) found += (found.empty() ? "" : ", ") + Shown(n);
  return Fail(number, "the header lacks " + missing + "; it has " + found +
                          " (name the columns with --columns, e.g. time_ms=t,ax=accel_x)",
              error);
}

// out[i] takes input axis source[i] times sign and scale. The map z,-x,-y with scale 2 turns (1,
// 2, 3) into (6, -2, -4). raw_out keeps the double for the range check before narrowing to float.
void Map(const AxisMap& m, const double in[3], float out[3], double raw_out[3]) {
  for (int i = 0; i < 3; i++) {
    raw_out[i] = m.sign[i] * static_cast<double>(m.scale) * in[m.source[i]];
    out[i] = static_cast<float>(raw_out[i]);
  }
}

}  // namespace

bool ParseAxisMap(const std::string& text, float scale, AxisMap* map, std::string* error) {
  std::vector<std::string> terms = SplitCommas(text);
  AxisMap m;
  bool used[3] = {false, false, false};
  if (terms.size() != 3) {
    *error = "axis map " + Shown(text) + " needs three terms like z,-x,-y";
    return false;
  }
  for (int i = 0; i < 3; i++) {
    std::string t = terms[i];
    float sign = 1;
    // The sign is optional; a bare letter counts as positive.
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
      sign = t[0] == '-' ? -1.0f : 1.0f;
      t = t.substr(1);
    }
    if (t.size() != 1 || t[0] < 'x' || t[0] > 'z') {
      *error = "axis map " + Shown(text) + ": term " + Shown(terms[i]) + " is not x, y or z with an optional sign";
      return false;
    }
    int axis = t[0] - 'x';
    // Each axis may appear once, so the three terms always form a permutation of x, y and z.
    if (used[axis]) {
      *error = "axis map " + Shown(text) + " uses " + t + " twice";
      return false;
    }
    used[axis] = true;
    m.source[i] = axis;
    m.sign[i] = sign;
  }
  // The scale is checked after the terms, so a bad term is reported first.
  if (!isfinite(scale) || scale == 0.0f) {
    *error = "the scale must be a finite number other than 0";
    return false;
  }
  m.scale = scale;
  *map = m;
  return true;
}

bool ParseReplayColumns(const std::string& text, ReplayColumns* columns, std::string* error) {
  ReplayColumns c;
  for (const std::string& term : SplitCommas(text)) {
    size_t eq = term.find('=');
    // A term without '=' gets an empty role and is rejected below. Unnamed roles stay empty and
    // fall back to the defaults in ParseHeader.
    const std::string role = Trim(term.substr(0, eq == std::string::npos ? 0 : eq));
    const std::string name = eq == std::string::npos ? "" : Trim(term.substr(eq + 1));
    std::string* slot = nullptr;
    if (role == "time_ms") slot = &c.time_ms;
    if (role == "time_s") slot = &c.time_s;
    for (int k = 0; k < 6; k++)
      if (role == kValueColumns[k]) slot = &c.value[k];
    if (slot == nullptr || name.empty()) {
      *error = "--columns term " + Shown(term) +
               " is not ROLE=COLUMN with ROLE one of time_ms, time_s, ax, ay, az, mx, my, mz";
      return false;
    }
    if (!slot->empty()) {
      *error = "--columns names " + role + " twice";
      return false;
    }
    *slot = name;
  }
  // Naming both time roles would let neither match in ParseHeader, so it is refused here.
  if (!c.time_ms.empty() && !c.time_s.empty()) {
    *error = "--columns names both time_ms and time_s; the log has one time column";
    return false;
  }
  *columns = c;
  return true;
}

bool ParseReplayLog(const std::string& text, const AxisMap& accel, const AxisMap& mag,
                    std::vector<ReplaySample>* samples, std::string* error) {
  // Uses the default column names for every role.
  return ParseReplayLog(text, ReplayColumns(), accel, mag, samples, error);
}

bool ParseReplayLog(const std::string& text, const ReplayColumns& names, const AxisMap& accel,
                    const AxisMap& mag, std::vector<ReplaySample>* samples, std::string* error) {
  samples->clear();
  Columns columns;
  bool have_header = false;
  double first_us = 0, last_us = 0;
  int last_line = 0;
  std::string last_time;
  int number = 0;
  // A spreadsheet's export may begin with a byte-order mark.
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? text.size() : nl + 1;
    number++;
    // Strips the carriage return of CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\0') != std::string::npos) {
      samples->clear();
      return Fail(number, "holds a NUL byte; is this a text file?", error);
    }
    // '#' starts a comment only in the first character; a line starting with a blank and then '#'
    // is parsed as data.
    if (Trim(line).empty() || line[0] == '#') continue;
    // The first line that is not blank or a comment is always taken as the header.
    if (!have_header) {
      if (!ParseHeader(line, number, names, &columns, error)) return false;
      have_header = true;
      continue;
    }
    std::vector<std::string> fields = SplitCommas(line);
    if (fields.size() != columns.count) {
      samples->clear();
      return Fail(number, std::to_string(fields.size()) + " fields where the header has " +
                              std::to_string(columns.count), error);
    }
    double t = 0;
    std::string why;
    if (!ParseNumber(fields[columns.time], &t, &why)) {
      samples->clear();
      return Fail(number, "time " + why, error);
    }
    double t_us = t * columns.time_unit_us;
    // The first sample sets the time origin. Equal times are allowed; only going back fails.
    if (samples->empty()) {
      first_us = t_us;
    } else if (t_us < last_us) {
      std::string what = "time " + Shown(fields[columns.time]) + " goes back from " + Shown(last_time) +
                         " on line " + std::to_string(last_line);
      samples->clear();
      return Fail(number, what, error);
    }
    // Written as !(x <= max) so that an infinite product, or infinity minus infinity, also fails.
    // In milliseconds the limit is 3.2e11 ms from the first sample.
    if (!(fabs(t_us - first_us) <= kMaxSpanUs)) {
      samples->clear();
      return Fail(number, "time " + Shown(fields[columns.time]) + " lies too far from the first sample's", error);
    }
    double values[6];
    for (int k = 0; k < 6; k++) {
      if (!ParseNumber(fields[columns.value[k]], &values[k], &why)) {
        samples->clear();
        return Fail(number, "column " + columns.shown[k] + " " + why, error);
      }
    }
    ReplaySample s;
    // Times are stored relative to the first sample, rounded to whole microseconds.
    s.t_us = static_cast<int64_t>(llround(t_us - first_us));
    double mapped[6];
    Map(accel, values, s.accel, mapped);
    // Fields 3-5 go through the magnetometer map and 0-2 through the accelerometer map, so each
    // map's source indices refer to its own three columns.
    Map(mag, values + 3, s.mag, mapped + 3);
    for (int k = 0; k < 6; k++) {
      // The range is checked on the scaled double, before the float narrowing matters.
      if (!(fabs(mapped[k]) <= kMaxReading)) {
        samples->clear();
        char what[96];
        snprintf(what, sizeof what, "%s %g after scaling is out of range (at most %g)",
                 k < 3 ? "accelerometer reading" : "magnetometer reading", mapped[k], kMaxReading);
        return Fail(number, what, error);
      }
    }
    samples->push_back(s);
    // The last_* values are updated only for accepted lines, so the go-back message names the last
    // good line.
    last_us = t_us;
    last_line = number;
    last_time = fields[columns.time];
  }
  if (!have_header) return Fail(number > 0 ? number : 1, "no header line (the log is empty)", error);
  if (samples->empty()) return Fail(number, "no samples after the header", error);
  return true;
}
