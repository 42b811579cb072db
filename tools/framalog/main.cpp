// framalog: the decoder log server. Listens on UDP 127.0.0.1:10003 and prints
// each diagnostics datagram as one line: "MM-DD HH:MM:SS.mmm Tag: text".
// Run with --help for the options.

#include <arpa/inet.h>
#include <errno.h>
#include <getopt.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "LogDatagram.h"

namespace {

const char kUsage[] =
    "usage: framalog [-t TAG] [-l LEVEL] [-n COUNT] [-i IDLE_MS] [-p PORT]\n"
    "The decoder log server: listens on UDP 127.0.0.1:10003 for the decoder\n"
    "libraries' diagnostics datagrams and prints each as one line on stdout,\n"
    "  MM-DD HH:MM:SS.mmm Tag: (Func:function|file:line|) message\n"
    "with the time it arrived. Only one server can listen on a port.\n"
    "\n"
    "  -t TAG      only datagrams with this tag: Omx (everything but the frame\n"
    "              rates) or Performance (the frame-rate lines)\n"
    "  -l LEVEL    leave out lines known to be less severe than LEVEL (0 error,\n"
    "              1 warning, 2 performance, 4 trace; default 4). A datagram\n"
    "              carries no level: only Performance lines are known (level 2),\n"
    "              so -l 0 or -l 1 leaves out the frame rates and every other\n"
    "              line is always printed\n"
    "  -n COUNT    exit after printing COUNT lines\n"
    "  -i IDLE_MS  exit after IDLE_MS milliseconds without a datagram\n"
    "  -p PORT     listen on PORT instead of 10003\n"
    "  -h, --help  this text\n"
    "\n"
    "Stops on SIGINT or SIGTERM. Exit status 0; 1 when the port cannot be\n"
    "listened on (for instance another framalog has it); 2 for a wrong\n"
    "command line.\n";

// gStop is set only from the signal handler and is checked at the top of each loop turn. A signal
// that interrupts poll gives EINTR, and the loop then sees the flag.
volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

// count -1 means no line limit, idleMs -1 means no idle exit, and maxLevel 4 lets every known
// level through.
struct Options {
  std::string tag;
  int maxLevel = 4;
  long count = -1;
  int idleMs = -1;
  int port = 10003;
};

int CommandLineError(const std::string& line) {
  fprintf(stderr, "framalog: %s\n", line.c_str());
  return 2;
}

// A whole number in [low, high], or false.
bool ParseNumber(const char* text, long low, long high, long* value) {
  // errno is cleared first so that an ERANGE from this strtol call is caught. The end checks
  // reject empty text and trailing characters such as "12x".
  errno = 0;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

// 0 to go on; otherwise the exit status (-1 after --help: exit 0).
int Parse(int argc, char** argv, Options* o) {
  static const option kLong[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  // opterr = 0 silences getopt's own messages. The leading ':' in the option string makes a
  // missing value come back as ':' instead of '?', so every error is worded here.
  opterr = 0;
  int opt;
  long v = 0;
  while ((opt = getopt_long(argc, argv, ":t:l:n:i:p:h", kLong, nullptr)) != -1) {
    switch (opt) {
      case 'h':
        fputs(kUsage, stdout);
        return -1;
      case 't':
        if (*optarg == '\0') return CommandLineError("-t takes a tag, for instance Omx or Performance");
        o->tag = optarg;
        break;
      case 'l':
        if (!ParseNumber(optarg, 0, 4, &v)) {
          return CommandLineError("-l takes a level from 0 (error) to 4 (trace), not " +
                                  Quoted(optarg));
        }
        o->maxLevel = static_cast<int>(v);
        break;
      case 'n':
        if (!ParseNumber(optarg, 1, 1000000000L, &v)) {
          return CommandLineError("-n takes a number of lines from 1 up, not " + Quoted(optarg));
        }
        o->count = v;
        break;
      case 'i':
        if (!ParseNumber(optarg, 0, 86400000L, &v)) {
          return CommandLineError("-i takes milliseconds from 0 to 86400000, not " +
                                  Quoted(optarg));
        }
        o->idleMs = static_cast<int>(v);
        break;
      case 'p':
        if (!ParseNumber(optarg, 1, 65535, &v)) {
          return CommandLineError("-p takes a UDP port from 1 to 65535, not " + Quoted(optarg));
        }
        o->port = static_cast<int>(v);
        break;
      case ':': {
        // kWhat holds pairs of option letter and expected value. The loop steps by two and matches
        // the letter against optopt, falling back to "a value".
        static const char* const kWhat[] = {"t", "a tag", "l", "a level from 0 to 4",
                                            "n", "a number of lines", "i", "milliseconds",
                                            "p", "a port"};
        std::string what = "a value";
        for (size_t k = 0; k < sizeof(kWhat) / sizeof(kWhat[0]); k += 2) {
          if (kWhat[k][0] == optopt) what = kWhat[k + 1];
        }
        return CommandLineError(std::string("-") + static_cast<char>(optopt) + " needs " + what);
      }
      default: {
        // When optopt is 0, which is the case for an unrecognised long option, the word named is
        // taken from argv[optind - 1].
        std::string name = optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                       : std::string(argv[optind - 1]);
        fprintf(stderr, "unknown option %s\n", name.c_str());
        return 2;
      }
    }
  }
  // Any word left over that is not an option is refused, because the tool takes options only.
  if (optind < argc) {
    return CommandLineError("takes options only (see --help), not " + Quoted(argv[optind]));
  }
  return 0;
}

// The stamp is the local arrival time, with milliseconds taken from tv_usec. Flushing after each
// line makes it appear at once even when stdout is a pipe.
void PrintLine(const LogDatagram& d) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tmv;
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &tmv);
  char stamp[32];
  strftime(stamp, sizeof(stamp), "%m-%d %H:%M:%S", &tmv);
  printf("%s.%03ld %s: %s\n", stamp, static_cast<long>(tv.tv_usec / 1000),
         OneLine(d.tag).c_str(), OneLine(d.text).c_str());
  fflush(stdout);
}

// The listening socket, or -1 after saying why on stderr.
int Listen(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    fprintf(stderr, "framalog: cannot make a UDP socket: %s\n", strerror(errno));
    return -1;
  }
  // No SO_REUSEADDR: with it a second server would bind the same port and
  // take the datagrams from the first (or get none).
  sockaddr_in addr;
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    if (errno == EADDRINUSE) {
      fprintf(stderr,
              "framalog: 127.0.0.1:%d is taken (another framalog or log server listens "
              "there); stop it, or give -p with a free port\n",
              port);
    } else {
      fprintf(stderr, "framalog: cannot listen on 127.0.0.1:%d: %s\n", port, strerror(errno));
    }
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int status = Parse(argc, argv, &o);
  // Parse returns -1 after --help, which maps to exit 0; a positive value is the command-line
  // error status.
  if (status != 0) return status < 0 ? 0 : status;
  int fd = Listen(o.port);
  if (fd < 0) return 1;
  // The handlers are installed only once the port is bound, so a failed bind exits with the
  // default signal behaviour still in place.
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  fprintf(stderr, "framalog: listening on 127.0.0.1:%d\n", o.port);

  // The buffer holds 64 bytes more than the largest valid datagram. A larger datagram is cut by
  // recv to more bytes than its header can claim, so the exact-size check refuses it instead of
  // accepting a truncated one.
  uint8_t buf[8 + 4096 + 64];
  long printed = 0;
  while (!gStop && (o.count < 0 || printed < o.count)) {
    pollfd p{fd, POLLIN, 0};
    // With -i the wait is the idle time itself, and -i 0 polls without waiting. Without -i, a 500
    // ms wait lets the stop flag be rechecked regularly.
    int ready = poll(&p, 1, o.idleMs < 0 ? 500 : o.idleMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      fprintf(stderr, "framalog: waiting for datagrams failed: %s\n", strerror(errno));
      break;
    }
    if (ready == 0) {
      // A timeout ends the program only when -i was given; otherwise the loop just goes round
      // again.
      if (o.idleMs >= 0) break;
      continue;
    }
    ssize_t got = recv(fd, buf, sizeof(buf), 0);
    // A failed receive is skipped, not treated as fatal.
    if (got < 0) continue;
    LogDatagram d;
    if (!ParseLogDatagram(buf, static_cast<size_t>(got), &d)) {
      fprintf(stderr, "framalog: ignored a datagram of %zd bytes that is not a diagnostics line\n",
              got);
      continue;
    }
    if (!o.tag.empty() && d.tag != o.tag) continue;
    const int level = KnownLogLevel(d);
    // An unknown level (-1) is always printed. With -l 1, a Performance line (level 2) is left
    // out.
    if (level >= 0 && level > o.maxLevel) continue;
    PrintLine(d);
    ++printed;
  }
  close(fd);
  // The exit status is 0 here even when the loop ended because poll failed.
  return 0;
}
