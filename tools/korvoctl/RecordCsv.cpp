/*
 * Formats the rows of a recording. RecordRow splits a datagram and recognises a status,
 * calibration or progress report by its kind, field count and selector. Place validates each field
 * as an integer or a plain decimal and puts it into its slot among the fourteen value columns
 * after time_s and report; the other slots stay empty. RecordEndRow writes the closing row with
 * every value column empty, so each row has the header's sixteen columns.
 */
#include "RecordCsv.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "Describe.h"

const char kRecordHeader[] =
    "time_s,report,state,accuracy,offset_x,offset_y,offset_z,gain_x,gain_y,gain_z,"
    "dop_x,dop_y,dop_z,dop_threshold,mean_radius,min_radius\n";

namespace {

// Columns after time_s and report: state, accuracy, six calibration values,
// six progress values.
constexpr int kStatusColumn = 0;
// Slots 0-1 hold status, 2-7 calibration and 8-13 progress, so the three kinds never share a
// column.
constexpr int kCalibrationColumn = 2;
constexpr int kProgressColumn = 8;
constexpr int kValueColumns = 14;

bool IsInteger(const std::string& text) {
  // The character filter rejects leading blanks and "0x" before strtol could accept them. ERANGE
  // rejects values beyond a long.
  if (text.empty() || text.find_first_not_of("0123456789+-") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

// A plain decimal number as the daemon's "%f" writes it (no blanks, no hex,
// no nan or inf, which the plot tool could not draw).
bool IsNumber(const std::string& text) {
  // The allowed characters alone exclude nan, inf and hex, since each needs letters other than e.
  // strtod must then consume the whole field, so "1-2" or "1e" fails.
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char* end = nullptr;
  strtod(text.c_str(), &end);
  return *end == '\0';
}

// Puts fields[first..first+count) into the value columns from `column` on.
bool Place(const std::vector<std::string>& fields, size_t first, size_t count, int column,
           bool integers, std::string (*values)[kValueColumns]) {
  // One bad field rejects the whole report; the caller then returns false without writing a row.
  for (size_t i = 0; i < count; i++) {
    const std::string& f = fields[first + i];
    if (!(integers ? IsInteger(f) : IsNumber(f))) return false;
    (*values)[column + static_cast<int>(i)] = f;
  }
  return true;
}

}  // namespace

bool RecordRow(double seconds, const std::string& text, std::string* row) {
  std::vector<std::string> f = SplitFields(text);
  std::string values[kValueColumns];
  const char* report = nullptr;
  if (f[0] == "TaviDSvcStaInd" && f.size() == 3) {
    report = "status";
    if (!Place(f, 1, 2, kStatusColumn, true, &values)) return false;
  } else if (f[0] == "calGetResp" && f.size() == 8 && (f[1] == "2" || f[1] == "3")) {
    report = "calibration";
    if (!Place(f, 2, 6, kCalibrationColumn, false, &values)) return false;
  } else if (f[0] == "calDebug" && f.size() == 8 && f[1] == "2") {
    report = "progress";
    if (!Place(f, 2, 6, kProgressColumn, false, &values)) return false;
  } else {
    return false;
  }
  // For "TaviDSvcStaInd,1,2" at 12.3456 s, the row is "12.346,status,1,2" followed by twelve bare
  // commas for the empty slots.
  char time[32];
  snprintf(time, sizeof time, "%.3f", seconds);
  std::string line = std::string(time) + "," + report;
  for (const std::string& v : values) line += "," + v;
  *row = line + "\n";
  return true;
}

std::string RecordEndRow(double seconds) {
  char time[32];
  snprintf(time, sizeof time, "%.3f", seconds);
  // The fourteen commas give the fourteen empty value columns after "end".
  return std::string(time) + ",end" + std::string(kValueColumns, ',') + "\n";
}
