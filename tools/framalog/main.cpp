// framalog: the decoder log server. Listens on UDP 127.0.0.1:10003 and prints
// each diagnostics datagram logcat-style: "MM-DD HH:MM:SS.mmm E/Omx: line".
//
//   framalog [-t TAG] [-l LEVEL] [-n COUNT] [-i IDLE_MS] [-p PORT]
//     -t TAG    only datagrams with this tag ("Omx", "Performance")
//     -l LEVEL  only lines at LEVEL or more severe (0 error, 1 warning,
//               2 performance, 4 trace); the level is inferred from the line
//     -n COUNT  exit after printing COUNT lines
//     -i MS     exit after MS milliseconds without a datagram
//     -p PORT   listen on another port (default 10003)

#include <arpa/inet.h>
#include <errno.h>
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

volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

void Usage() {
  fprintf(stderr, "usage: framalog [-t TAG] [-l LEVEL] [-n COUNT] [-i IDLE_MS] [-p PORT]\n");
}

void PrintLine(const LogDatagram& d, int level) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tmv;
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &tmv);
  char stamp[32];
  strftime(stamp, sizeof(stamp), "%m-%d %H:%M:%S", &tmv);
  printf("%s.%03ld %c/%s: %s\n", stamp, static_cast<long>(tv.tv_usec / 1000), LevelLetter(level),
         d.tag.c_str(), d.text.c_str());
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string tag_filter;
  int max_level = 4;
  long count = -1;
  int idle_ms = -1;
  int port = 10003;
  int opt;
  while ((opt = getopt(argc, argv, "t:l:n:i:p:h")) != -1) {
    switch (opt) {
      case 't': tag_filter = optarg; break;
      case 'l': max_level = atoi(optarg); break;
      case 'n': count = atol(optarg); break;
      case 'i': idle_ms = atoi(optarg); break;
      case 'p': port = atoi(optarg); break;
      default: Usage(); return opt == 'h' ? 0 : 2;
    }
  }
  if (port <= 0 || port > 65535) {
    fprintf(stderr, "framalog: bad port %d\n", port);
    return 2;
  }
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    perror("framalog: socket");
    return 1;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr;
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    fprintf(stderr, "framalog: cannot listen on 127.0.0.1:%d: %s\n", port, strerror(errno));
    close(fd);
    return 1;
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  fprintf(stderr, "framalog: listening on 127.0.0.1:%d\n", port);

  uint8_t buf[8 + 4096 + 64];
  long printed = 0;
  while (!gStop && (count < 0 || printed < count)) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, idle_ms < 0 ? 500 : idle_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      perror("framalog: poll");
      break;
    }
    if (ready == 0) {
      if (idle_ms >= 0) break;
      continue;
    }
    ssize_t got = recv(fd, buf, sizeof(buf), 0);
    if (got < 0) continue;
    LogDatagram d;
    if (!ParseLogDatagram(buf, static_cast<size_t>(got), &d)) {
      fprintf(stderr, "framalog: ignored malformed datagram of %zd bytes\n", got);
      continue;
    }
    if (!tag_filter.empty() && d.tag != tag_filter) continue;
    int level = InferLogLevel(d);
    if (level > max_level) continue;
    PrintLine(d, level);
    ++printed;
  }
  close(fd);
  return 0;
}
