/*
 * Presents the library's tuning parameter table to the technician. ParamTableText prints one
 * aligned row per entry of kMotionParams. ParamRangeText turns an entry's min and max bounds into
 * words. CheckSetValue parses a "set" value with ParseSetValue and checks it with
 * MotionParam_InRange before anything is sent, reusing the range words in its message.
 */
#include "ParamHelp.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "ParamTable.h"
#include "Request.h"

namespace {

// %g drops trailing zeros and needless decimals, so a bound of 100.0 prints as "100".
std::string Number(double v) {
  char text[32];
  snprintf(text, sizeof text, "%g", v);
  return text;
}

// The shortest text that reads back as the float `v`.
std::string FloatText(float v) {
  char text[32];
  // Tries 6 to 9 significant digits and keeps the first text that strtof reads back as exactly v.
  // Nine digits suffice for any finite float, so the loop stops there at the latest. For 0.1f, six
  // digits already give "0.1".
  for (int digits = 6; digits <= 9; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, v);
    if (strtof(text, nullptr) == v) break;
  }
  return text;
}

}  // namespace

std::string ParamRangeText(int id) {
  const MotionParamInfo* p = MotionParam_Find(id);
  // An id missing from the table reads as "any".
  if (p == nullptr) return "any";
  // An infinite bound counts as no bound on that side.
  const bool low = isfinite(p->min), high = isfinite(p->max);
  if (low && high) return Number(p->min) + " to " + Number(p->max);
  // An open lower bound of 0 reads "more than 0"; a closed one reads "0 or more".
  if (low) return (p->min_open ? "more than " : "") + Number(p->min) + (p->min_open ? "" : " or more");
  if (high) return Number(p->max) + " or less";
  return "any";
}

std::string ParamTableText() {
  std::string out =
      "tuning parameters (korvoctl get ID / set ID VALUE); VALUE is one integer, or a\n"
      "decimal with a '.' (optionally with an exponent, 1.5e3), finite, within the range:\n"
      "\n";
  char line[256];
  snprintf(line, sizeof line, "%3s  %-48s %-9s %-10s %-12s %s\n", "id", "name", "unit", "default",
           "range", "note");
  out += line;
  for (const MotionParamInfo& p : kMotionParams) {
    snprintf(line, sizeof line, "%3d  %-48s %-9s %-10s %-12s %s\n", p.id, p.name,
             *p.unit ? p.unit : "-", FloatText(p.default_value).c_str(), ParamRangeText(p.id).c_str(), p.note);
    out += line;
  }
  out +=
      "\nParameters 0-3 return to their defaults when a multi-position accelerometer run\n"
      "starts, 4-10 whenever the library re-opens (a sensor is enabled again); 11-32\n"
      "keep their values until korvod restarts.\n";
  return out;
}

// Syntax is checked before range, so a value that is not a number never reaches the range message.
// The empty string means the value may be sent.
std::string CheckSetValue(int id, const std::string& value) {
  float v = 0;
  if (!ParseSetValue(value.c_str(), &v)) {
    return "set: \"" + value +
           "\" is not a number the service takes: an integer (25, -3) or a decimal with a "
           "'.' (0.35, 1.5e3), finite, nothing else in it";
  }
  if (!MotionParam_InRange(id, v)) {
    const MotionParamInfo* p = MotionParam_Find(id);
    return "set: parameter " + std::to_string(id) + " (" + p->name + ") takes " +
           ParamRangeText(id) + ", not " + value;
  }
  return "";
}
