#ifndef TOOLS_KORVOCTL_RECORD_H
#define TOOLS_KORVOCTL_RECORD_H

// korvoctl record: listens to the daemon's status, calibration and progress
// reports and writes them as CSV (RecordCsv.h) while showing a progress line.

#include <signal.h>

#include "Channel.h"
#include "CommandLine.h"

// Registers the tool as the service's client (asking for the calibration in
// use), then writes every report to o.record_path until o.record_seconds
// have passed (0: until `*stop` is set), printing a progress line. Exit
// status: 0 recorded, 2 no answer from the service or the file could not be
// written.
int RunRecord(const Options& o, Channel* channel, const volatile sig_atomic_t* stop);

#endif  // TOOLS_KORVOCTL_RECORD_H
