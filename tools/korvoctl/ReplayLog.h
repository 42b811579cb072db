#ifndef TOOLS_KORVOCTL_REPLAYLOG_H
#define TOOLS_KORVOCTL_REPLAYLOG_H

// A recorded sensor log for korvoreplay: CSV text of timestamped
// accelerometer and magnetometer samples, taken to the handset's axes.
//
// Format: lines end with "\n" (a "\r" before it is dropped, and a UTF-8
// byte-order mark at the start is skipped); empty lines and lines starting
// with '#' are skipped. The first other line is the header,
// column names separated by commas; it must name a time column, "time_ms"
// (milliseconds) or "time_s" (seconds), and "ax", "ay", "az" (accelerometer)
// and "mx", "my", "mz" (magnetometer), or the names a ReplayColumns gives
// for them. Other columns are ignored. Every
// further line is one sample with as many fields as the header; the named
// fields must be finite decimal numbers (blanks around them allowed), and
// the time never goes back. Times are taken relative to the first sample.

#include <stdint.h>

#include <string>
#include <vector>

// How one sensor's recorded axes become the handset's: handset axis i reads
// sign[i] * scale * recorded axis source[i].
struct AxisMap {
  int source[3] = {0, 1, 2};
  float sign[3] = {1, 1, 1};
  float scale = 1;
};

// Parses "z,-x,-y" style text (three terms [+-]x|y|z, each recorded axis
// once) into `map` with `scale`. False with a message in `error` otherwise.
bool ParseAxisMap(const std::string& text, float scale, AxisMap* map, std::string* error);

struct ReplaySample {
  int64_t t_us = 0;  // microseconds since the first sample
  float accel[3] = {0, 0, 0};  // m/s² on the handset's axes
  float mag[3] = {0, 0, 0};    // µT on the handset's axes
};

// The recording's own names for the columns the log needs; an empty name
// keeps the default ("time_ms" or "time_s", "ax", ... "mz"). At most one of
// time_ms and time_s is named: it says the unit of that column.
struct ReplayColumns {
  std::string time_ms, time_s;
  std::string value[6];  // ax, ay, az, mx, my, mz
};

// Parses "time_ms=t,ax=accel_x_g,..." (roles time_ms, time_s, ax, ay, az, mx,
// my, mz, each at most once). False with a message in `error` otherwise.
bool ParseReplayColumns(const std::string& text, ReplayColumns* columns, std::string* error);

// Parses the whole log. On failure returns false, leaves `samples` empty and
// sets `error` to "line N: what is wrong" (N counting from 1). A log without
// samples is an error too. A header without a needed column names every
// missing one and the columns it has.
bool ParseReplayLog(const std::string& text, const ReplayColumns& columns, const AxisMap& accel,
                    const AxisMap& mag, std::vector<ReplaySample>* samples, std::string* error);
// The same with the default column names.
bool ParseReplayLog(const std::string& text, const AxisMap& accel, const AxisMap& mag,
                    std::vector<ReplaySample>* samples, std::string* error);

#endif  // TOOLS_KORVOCTL_REPLAYLOG_H
