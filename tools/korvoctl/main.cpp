// korvoctl: the technician's client of korvod's calibration command service.

#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "Channel.h"
#include "CommandLine.h"
#include "Describe.h"
#include "MonotonicClock.h"
#include "ParamHelp.h"
#include "Record.h"

namespace {

// Set only by OnInterrupt. AwaitReply and Listen poll it, and RunRecord gets its address, so
// SIGINT or SIGTERM ends a wait loop instead of killing the process.
volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

// Echoes one line from the service and, unless raw output is asked for, the DescribeReply text
// indented below it. It flushes so each line shows at once even when stdout is a pipe.
void Print(const Options& o, const std::string& text) {
  printf("%s\n", text.c_str());
  // The note after the reply says what it means instead.
  const bool noted = o.note_replaces_description && text.rfind(o.expect, 0) == 0;
  if (!o.raw && !noted) {
    std::string description = DescribeReply(text);
    if (!description.empty()) printf("  %s\n", description.c_str());
  }
  fflush(stdout);
}

// Waits for the reply that ends the request, printing reports that arrive
// before it. 0 answered, 1 refused, 2 no answer.
int AwaitReply(const Options& o, const std::string& expect, Channel* channel) {
  // One deadline covers the whole wait, so reports arriving first do not extend it. With a 3000 ms
  // timeout and a report after 1000 ms, the next Receive gets about 2000 ms.
  long long deadline = MonotonicMs() + o.timeout_ms;
  for (;;) {
    long long left = deadline - MonotonicMs();
    std::string text, error;
    // Once the deadline has passed, Receive is not called and got counts as 0, the same as a
    // timed-out Receive.
    int got = left > 0 ? channel->Receive(static_cast<int>(left), &text, &error) : 0;
    if (got < 0) {
      fprintf(stderr, "korvoctl: no answer from %s:%d: %s; is korvod running with the command service switched on?\n",
              o.host.c_str(), o.port, error.c_str());
      return 2;
    }
    if (got == 0) {
      // An interrupted wait ends with 2 without the timeout message.
      if (g_interrupted) return 2;
      fprintf(stderr,
              "korvoctl: no reply from %s:%d within %d ms; is korvod running with the command "
              "service switched on (control word 2)?\n",
              o.host.c_str(), o.port, o.timeout_ms);
      return 2;
    }
    Print(o, text);
    // An "error," line ends the request as refused, whatever expect is.
    if (text.rfind("error,", 0) == 0) return 1;
    if (expect.empty() || text.rfind(expect, 0) == 0) {
      // A reply carrying a non-zero result code means the request failed.
      std::vector<std::string> f = SplitFields(text);
      bool has_result = f[0] == "getResp" || f[0] == "setResp" || f[0] == "calResp" ||
                        f[0] == "nvmClearResp";
      // Only these four reply kinds carry a result code as their last field. "setResp,5,1" gives 1
      // and "setResp,5,0" gives 0; any other matching reply counts as answered.
      return has_result && f.back() != "0" ? 1 : 0;
    }
  }
}

void Listen(const Options& o, Channel* channel) {
  if (o.listen_seconds > 0) {
    printf("listening for reports for %d s...\n", o.listen_seconds);
  } else {
    printf("listening for reports until interrupted...\n");
  }
  fflush(stdout);
  // An end of -1 means no time limit. Either way each Receive waits at most 500 ms, so
  // g_interrupted is checked at least twice a second.
  long long end = o.listen_seconds > 0 ? MonotonicMs() + o.listen_seconds * 1000LL : -1;
  while (!g_interrupted) {
    long long left = end < 0 ? 500 : end - MonotonicMs();
    if (left <= 0) break;
    std::string text, error;
    int got = channel->Receive(static_cast<int>(left < 500 ? left : 500), &text, &error);
    if (got < 0) {
      fprintf(stderr, "korvoctl: %s\n", error.c_str());
      return;
    }
    if (got > 0) Print(o, text);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  // Messages starting "unknown option " are printed as they stand; the others get the program name
  // and a hint. Both exit with 2.
  if (!ParseCommandLine(argc, argv, &o, &error)) {
    if (error.rfind("unknown option ", 0) == 0) {
      fprintf(stderr, "%s\n", error.c_str());
    } else {
      fprintf(stderr, "korvoctl: %s (korvoctl --help tells more)\n", error.c_str());
    }
    return 2;
  }
  if (o.help) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (o.help_params) {
    fputs(ParamTableText().c_str(), stdout);
    return 0;
  }
  // sa_flags stays 0 after the memset, so SA_RESTART is not set and a blocking call may return
  // early with EINTR when the signal arrives.
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = OnInterrupt;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  Channel channel;
  // Record mode opens the channel but sends no request here; RunRecord gets the channel and the
  // interrupt flag.
  if (!o.record_path.empty()) {
    if (!channel.Open(o.host, o.port, &error)) {
      fprintf(stderr, "korvoctl: %s\n", error.c_str());
      return 2;
    }
    return RunRecord(o, &channel, &g_interrupted);
  }
  if (!channel.Open(o.host, o.port, &error) || !channel.Send(o.request, &error)) {
    fprintf(stderr, "korvoctl: %s\n", error.c_str());
    return 2;
  }
  int status = AwaitReply(o, o.expect, &channel);
  // The note follows an answered or refused request, never a request with no answer.
  if (status != 2 && !o.note.empty() && !o.raw) printf("%s\n", o.note.c_str());
  // The follow-up request goes only after the first succeeded, and its status replaces the first
  // one's.
  if (status == 0 && !o.follow_up.empty()) {
    if (!channel.Send(o.follow_up, &error)) {
      fprintf(stderr, "korvoctl: %s\n", error.c_str());
      return 2;
    }
    status = AwaitReply(o, o.follow_up_expect, &channel);
  }
  // Listening goes on after a refused request too, but not after no answer.
  if (o.listen && status != 2) Listen(o, &channel);
  return status;
}
