/*
 * Turns the service's comma-separated replies and reports into one-line descriptions for a
 * technician. SplitFields cuts a datagram into fields. DescribeReply picks a case by the first
 * field and the exact field count, then builds the sentence from small helpers that name result
 * codes, sensors, calibration kinds and accuracy levels. IsReport recognises the unsolicited
 * status and progress kinds by their prefix. A text whose kind or field count matches no case
 * describes as an empty string, so the caller can show the raw text instead.
 */
#include "Describe.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// `field` printed with `decimals` decimals; the text itself when it is no number.
std::string Rounded(const std::string& field, int decimals) {
  // strtod must consume the whole field, so trailing text such as "1.5x" returns the field
  // unchanged rather than a rounded 1.5.
  char* end = nullptr;
  double v = strtod(field.c_str(), &end);
  // The empty check is needed because strtod stops at the terminator of an empty string, which
  // would otherwise pass as a fully read number.
  if (field.empty() || *end != '\0') return field;
  char text[48];
  snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// An accelerometer correction in mg, also in m/s² (one g is 9.8017 m/s²).
std::string AccelCorrection(const std::string& axis, const std::string& mg) {
  char* end = nullptr;
  long v = strtol(mg.c_str(), &end, 10);
  if (mg.empty() || *end != '\0') return axis + " " + mg + " mg";
  char text[64];
  // For "-25": -25 × 9.8017 / 1000 = -0.245, so the text is "x -25 mg (-0.25 m/s2)". The %+ flags
  // force a sign on positive values too.
  snprintf(text, sizeof text, "%s %+ld mg (%+.2f m/s2)", axis.c_str(), v, v * 9.8017 / 1000.0);
  return text;
}

// Any code other than "0" counts as a failure and is shown with its number.
std::string Result(const std::string& code) {
  if (code == "0") return "ok";
  return "failed (result " + code + ")";
}

std::string SensorName(const std::string& sensor) {
  if (sensor == "0") return "accelerometer";
  if (sensor == "2") return "magnetometer";
  return "sensor " + sensor;
}

// Only sensor 0 with types 0 or 1, and sensor 2 with types 2 or 3, have names of their own. Other
// pairs fall back to the generic "sensor N calibration type T".
std::string CalKind(const std::string& sensor, const std::string& type) {
  if (sensor == "0" && type == "0") return "accelerometer one-shot calibration";
  if (sensor == "0" && type == "1") return "accelerometer multi-position calibration";
  if (sensor == "0") return "accelerometer calibration type " + type;
  if (sensor == "2" && type == "2") return "magnetometer min/max calibration";
  if (sensor == "2" && type == "3") return "magnetometer ellipsoid-fit calibration";
  return SensorName(sensor) + " calibration type " + type;
}

// Any value other than -1, 0 or 1 is labelled good, including values outside the documented range.
std::string AccuracyName(const std::string& accuracy) {
  if (accuracy == "-1") return "none reported yet";
  if (accuracy == "0") return "0 (uncalibrated)";
  if (accuracy == "1") return "1 (low)";
  return accuracy + " (good)";
}

}  // namespace

// Always returns at least one field, so callers may read f[0] unchecked. Empty text gives one
// empty field, and "a,,b," gives "a", "", "b", "".
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

bool IsReport(const std::string& text) {
  // rfind(prefix, 0) == 0 tests for a prefix. The comma in each prefix keeps a longer kind name
  // such as "calDebugX" from matching.
  return text.rfind("TaviDSvcStaInd,", 0) == 0 || text.rfind("calDebug,", 0) == 0;
}

std::string DescribeReply(const std::string& text) {
  std::vector<std::string> f = SplitFields(text);
  const std::string& kind = f[0];
  const size_t n = f.size();
  // Matching on the exact field count makes a reply with extra or missing fields fall through to
  // the empty result. A nonzero result in f[3] is shown instead of the value in f[2].
  if (kind == "getResp" && n == 4) {
    if (f[3] != "0") return "parameter " + f[1] + ": " + Result(f[3]);
    return "parameter " + f[1] + " = " + f[2];
  }
  if (kind == "setResp" && n == 3) return "parameter " + f[1] + " set: " + Result(f[2]);
  if (kind == "calResp" && n == 4) {
    // A successful request other than the accelerometer one-shot (sensor 0, type 0) only starts a
    // run. For example, "calResp,2,3,0" adds "started, the result follows as a report", while
    // "calResp,0,0,0" reads just "ok".
    bool later = f[3] == "0" && !(f[1] == "0" && f[2] == "0");
    return CalKind(f[1], f[2]) + ": " + Result(f[3]) +
           (later ? "; started, the result follows as a report" : "");
  }
  if (kind == "calGetResp" && n == 5) {
    // Corrections added to the readings. Selector 0 answers them relative to
    // what the driver applies (the daemon's are always zero) and also
    // reports a newly measured calibration.
    const char* which = f[1] == "1" ? " (stored)" : "";
    return std::string("accelerometer corrections") + which + ": " + AccelCorrection("x", f[2]) +
           ", " + AccelCorrection("y", f[3]) + ", " + AccelCorrection("z", f[4]);
  }
  // Eight fields is the magnetometer form. Selector 3 is labelled stored and any other selector in
  // use; offsets get two decimals and gains three.
  if (kind == "calGetResp" && n == 8) {
    const char* which = f[1] == "3" ? "stored" : "in use";
    return std::string("magnetometer calibration (") + which + "): offsets subtracted x " +
           Rounded(f[2], 2) + " y " + Rounded(f[3], 2) + " z " + Rounded(f[4], 2) +
           " uT, gains x " + Rounded(f[5], 3) + " y " + Rounded(f[6], 3) + " z " +
           Rounded(f[7], 3);
  }
  if (kind == "nvmClearResp" && n == 3) {
    // Selectors other than 1 and 3 still describe the reply, as "unknown selector", with its
    // result.
    const char* what = f[1] == "1"   ? "stored accelerometer calibration"
                       : f[1] == "3" ? "stored magnetometer calibration"
                                     : "unknown selector";
    return std::string("clear ") + what + ": " + Result(f[2]);
  }
  if (kind == "TaviDSvcStaInd" && n == 3) {
    // Any state other than "1" or "0" shows as "?".
    const char* state = f[1] == "1" ? "running" : f[1] == "0" ? "waiting for a sensor" : "?";
    return std::string("status: ") + state + ", magnetometer accuracy " + AccuracyName(f[2]);
  }
  // Names up to six values after the selector in f[1], in order. The i - 2 < 6 bound keeps the
  // index inside kNames, so extra fields are dropped. Fewer fields just print fewer names:
  // "calDebug,2,0.5,0.4" names only DOP x and DOP y.
  if (kind == "calDebug" && n >= 2) {
    static const char* const kNames[] = {"DOP x", "DOP y", "DOP z", "threshold", "radius",
                                         "radius limit"};
    std::string line = "magnetometer calibration progress:";
    for (size_t i = 2; i < n && i - 2 < 6; i++) line += std::string(" ") + kNames[i - 2] + " " + f[i];
    return line;
  }
  // substr(6) drops the six characters "error,", so the rest of the text, commas included, is
  // shown as sent.
  if (kind == "error" && n >= 2) return "refused: " + text.substr(6);
  return "";
}
