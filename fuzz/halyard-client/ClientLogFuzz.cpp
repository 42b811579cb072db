// halyard-client's reading of a module log: every line through the
// capture-line parser and the outcome state machine, then the printout.

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "CycleReport.h"
#include "ModuleLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  CycleReport report;
  report.Add("liba.so", "1.0")->queued = true;
  report.Add("libb.so", "2.0")->queued = true;
  double now = 0;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start), text;
    // Raw texts and capture lines both reach the machine.
    report.Feed(ModuleLog::ParseLine(line, &text) ? text : line, now);
    report.FeedSwapLine(&report.names()[0], line);
    now += 0.5;
    report.Settled(now);
    start = end + 1;
  }
  report.CloseOpen(1);
  size_t lines = 0;
  for (const NameOutcome& n : report.names()) {
    if (!n.finished) __builtin_trap();
    lines += CycleReport::Describe(n).size();
  }
  if (lines < report.names().size()) __builtin_trap();
  return 0;
}
