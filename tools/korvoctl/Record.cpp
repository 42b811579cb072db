/*
 * Runs the record command. It opens the CSV file, writes the header, and sends one request so the
 * service starts sending its reports to this tool. It then receives datagrams until the time is
 * up, the stop flag is set, the service stays silent past the timeout, or a receive or write
 * fails. Each datagram that RecordRow accepts becomes a row and is tallied. The tallies feed a
 * progress line, redrawn in place every half second on a terminal and printed as a new line every
 * ten seconds otherwise, and a summary after the loop.
 */
#include "Record.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Describe.h"
#include "MonotonicClock.h"
#include "RecordCsv.h"

namespace {

// What the progress line shows.
struct Tally {
  int status = 0;
  int calibration = 0;
  int progress = 0;
  // Stays "none yet" until a status report carries an accuracy other than -1.
  std::string accuracy = "none yet";
  std::string dop;  // DOP x/y/z and threshold of the latest progress report
};

// Called only for texts RecordRow accepted, so every field read here exists. Anything not a status
// or calibration report is counted as progress, since RecordRow admits only those three kinds.
void Count(const std::string& text, Tally* t) {
  std::vector<std::string> f = SplitFields(text);
  if (f[0] == "TaviDSvcStaInd") {
    t->status++;
    if (f[2] != "-1") t->accuracy = f[2];
  } else if (f[0] == "calGetResp") {
    t->calibration++;
  } else {
    t->progress++;
    t->dop = f[2] + "/" + f[3] + "/" + f[4] + " (threshold " + f[5] + ")";
  }
}

// With record_seconds 60 at 12.4 s and three status reports, this reads "recording 12/60 s: 3
// status, …" because %.0f rounds the seconds.
std::string ProgressLine(const Options& o, double seconds, const Tally& t) {
  char head[64];
  if (o.record_seconds > 0) {
    snprintf(head, sizeof head, "recording %.0f/%d s", seconds, o.record_seconds);
  } else {
    snprintf(head, sizeof head, "recording %.0f s (interrupt to stop)", seconds);
  }
  std::string line = std::string(head) + ": " + std::to_string(t.status) + " status, " +
                     std::to_string(t.calibration) + " calibration, " + std::to_string(t.progress) +
                     " progress reports; accuracy " + t.accuracy;
  if (!t.dop.empty()) line += "; DOP " + t.dop;
  return line;
}

bool WriteText(FILE* out, const std::string& text, const std::string& path) {
  // Flushing after every write means a killed recording loses at most the row in progress, and a
  // write error shows at once. errno is read right after the failing call.
  if (fputs(text.c_str(), out) < 0 || fflush(out) != 0) {
    fprintf(stderr, "korvoctl: cannot write %s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

int RunRecord(const Options& o, Channel* channel, const volatile sig_atomic_t* stop) {
  // Only a warning: the "w" open below overwrites an existing file.
  if (access(o.record_path.c_str(), F_OK) == 0) {
    fprintf(stderr, "korvoctl: replacing %s with this recording\n", o.record_path.c_str());
  }
  FILE* out = fopen(o.record_path.c_str(), "w");
  if (out == nullptr) {
    fprintf(stderr, "korvoctl: cannot write %s: %s\n", o.record_path.c_str(), strerror(errno));
    return 2;
  }
  if (!WriteText(out, kRecordHeader, o.record_path)) {
    fclose(out);
    return 2;
  }
  const long long start = MonotonicMs();
  // An end of -1 means no time limit.
  const long long end = o.record_seconds > 0 ? start + o.record_seconds * 1000LL : -1;
  const bool tty = isatty(STDOUT_FILENO) == 1;
  // On a terminal the line is redrawn in place every 500 ms; otherwise a new line every 10 s keeps
  // logs short.
  const long long progress_every = tty ? 500 : 10000;
  long long next_progress = start + progress_every;
  // Becomes true with the first datagram of any kind. Until then the timeout, measured from the
  // start, ends the run; afterwards silence is allowed.
  bool answered = false;
  int status = 0;
  Tally tally;
  std::string error;
  // Any request makes this tool the client the reports go to; this one also
  // records the calibration in use at the start.
  if (!channel->Send(o.request, &error)) {
    fprintf(stderr, "korvoctl: %s\n", error.c_str());
    fclose(out);
    return 2;
  }
  while (!*stop) {
    long long now = MonotonicMs();
    if (end >= 0 && now >= end) break;
    if (!answered && now - start >= o.timeout_ms) {
      fprintf(stderr,
              "korvoctl: no reply from %s:%d within %d ms; is korvod running with the command "
              "service switched on (control word 2)?\n",
              o.host.c_str(), o.port, o.timeout_ms);
      status = 2;
      break;
    }
    if (now >= next_progress) {
      std::string line = ProgressLine(o, (now - start) / 1000.0, tally);
      if (tty) {
        printf("\r%-100s", line.c_str());
      } else {
        printf("%s\n", line.c_str());
      }
      fflush(stdout);
      next_progress = now + progress_every;
    }
    // Waits only until the next progress line or the end of the recording, whichever is sooner.
    // For example, at 820 ms elapsed with a line due at 1000 ms, the wait is 180 ms. A zero or
    // negative wait is passed as 1 ms.
    long long wait = next_progress - now;
    if (end >= 0 && end - now < wait) wait = end - now;
    std::string text;
    int got = channel->Receive(static_cast<int>(wait > 0 ? wait : 1), &text, &error);
    if (got < 0) {
      fprintf(stderr, "korvoctl: %s\n", error.c_str());
      status = 2;
      break;
    }
    if (got == 0) continue;
    // Set before RecordRow, so even a reply that is not recorded counts as the service's answer.
    answered = true;
    std::string row;
    if (!RecordRow((MonotonicMs() - start) / 1000.0, text, &row)) continue;
    Count(text, &tally);
    if (!WriteText(out, row, o.record_path)) {
      status = 2;
      break;
    }
  }
  // The end row is written for both a finished time and an interruption, but not after an error.
  if (status == 0) {
    if (!WriteText(out, RecordEndRow((MonotonicMs() - start) / 1000.0), o.record_path)) {
      status = 2;
    }
  }
  // A close error is reported only when nothing failed earlier, so one failure gives one message.
  if (fclose(out) != 0 && status == 0) {
    fprintf(stderr, "korvoctl: cannot write %s: %s\n", o.record_path.c_str(), strerror(errno));
    status = 2;
  }
  // Blanks the in-place progress line before the final summary is printed.
  if (tty) printf("\r%-100s\r", "");
  printf("%s\n", ProgressLine(o, (MonotonicMs() - start) / 1000.0, tally).c_str());
  printf("%d reports written to %s\n", tally.status + tally.calibration + tally.progress,
         o.record_path.c_str());
  return status;
}
