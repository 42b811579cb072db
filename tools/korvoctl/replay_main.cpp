// korvoreplay: plays a recorded sensor log through the real korvod on the
// simulated handset, so a technician can see what the daemon makes of a
// bad-compass report from the field (with `korvoctl record` beside it, and
// tools/korvoplot on the handset's record afterwards).

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Channel.h"
#include "MonotonicClock.h"
#include "ParamHelp.h"
#include "ReplayLog.h"
#include "SimHandset.h"

namespace {

// ParseArgs prints this and exits 0 as soon as it reaches -h or --help. An earlier bad argument
// has already failed by then.
const char kUsage[] =
    "usage: korvoreplay [options] LOG.csv OUTDIR\n"
    "\n"
    "Plays LOG.csv (timestamped accelerometer and magnetometer samples) into korvod\n"
    "running on the simulated handset, one sample per cycle with the recorded times,\n"
    "and leaves in OUTDIR what the daemon made of it:\n"
    "  handset-record.tsv  every driver write (posture, calidata) and the readings\n"
    "                      played (mag), under a header row giving each kind's units;\n"
    "                      draw it with tools/korvoplot/korvoplot.py compass\n"
    "  TVNVM0              the calibration store after the run\n"
    "  korvod.log          the daemon's log\n"
    "\n"
    "LOG.csv: a header naming time_ms or time_s, ax, ay, az (accelerometer) and mx, my,\n"
    "mz (magnetometer, uT), then one sample per line; other columns are ignored, lines\n"
    "starting with # are skipped. A recording with its own names takes --columns.\n"
    "\n"
    "korvod runs in a network namespace of korvoreplay's own, so its command service\n"
    "(port 62823) is reachable only from there (see --hold) and no request goes to\n"
    "another daemon. Progress goes to stderr every 5 s.\n"
    "\n"
    "options:\n"
    "  --columns MAP        the log's own column names, ROLE=COLUMN separated by\n"
    "                       commas, ROLE time_ms or time_s (the unit of that column),\n"
    "                       ax, ay, az, mx, my, mz; e.g. time_ms=t_ms,ax=accel_x_g,\n"
    "                       ay=accel_y_g,az=accel_z_g,mx=mag_x_uT,my=mag_y_uT,mz=mag_z_uT\n"
    "                       (with --accel-scale 9.8017 for values in g)\n"
    "  --accel-axes MAP     handset x,y,z from the recorded axes, e.g. z,-x,-y (default x,y,z)\n"
    "  --accel-scale S      factor to m/s^2, e.g. 9.8017 for a log in g (default 1)\n"
    "  --mag-axes MAP       the same for the magnetometer (default x,y,z)\n"
    "  --mag-scale S        factor to uT (default 1)\n"
    "  --pace recorded|fast play at the recorded pace (default) or as fast as the\n"
    "                       daemon takes it\n"
    "  --mag-method 2|3     magnetometer calibration method asked of the daemon before\n"
    "                       playing: 2 min/max, 3 ellipsoid fit (the daemon's default)\n"
    "  --set ID=VALUE       set tuning parameter ID (0-32) through the command service\n"
    "                       before playing, as the handset had it (repeatable)\n"
    "  --store FILE         start from this calibration store (a TVNVM0 from the handset)\n"
    "  --hold SECONDS       before playing (and after the requests above), keep the daemon\n"
    "                       running that long with its command service on (port 62823),\n"
    "                       e.g. to start korvoctl record in its namespace with the\n"
    "                       nsenter command korvoreplay prints\n"
    "  --linger SECONDS     after the last sample keep the daemon and its service running\n"
    "  -h, --help           this text\n"
    "\n"
    "exit status: 0 played, 1 the daemon failed (or could not be started in a\n"
    "private network namespace), 2 bad usage or a bad log\n";

// First row of handset-record.tsv: what each kind's values are, in which unit.
const char kRecordHeader[] =
    "time_ms\tkind\tvalues: posture heading_deg pitch_deg roll_deg accuracy_0-3 | calidata "
    "mag_x_uT mag_y_uT mag_z_uT accel_x_m/s2 accel_y_m/s2 accel_z_m/s2 accuracy_0-3 | mag "
    "x_nT y_nT z_nT (reading played, uT x 1000) | accuracy text | init | openstatus | "
    "replayhold | replayend samples_played\n";

// Set by OnInterrupt on SIGINT or SIGTERM. Ask and every wait loop in main test it; main then
// stops the daemon and exits with 1.
volatile sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }

// accel_axes and mag_axes stay text until main turns them, with the scales, into AxisMaps.
// requests holds "cal,2,N" and "set,ID,VALUE" lines in command-line order.
struct Options {
  std::string log_path, out_dir, store_path;
  ReplayColumns columns;
  std::string accel_axes = "x,y,z", mag_axes = "x,y,z";
  float accel_scale = 1, mag_scale = 1;
  bool fast = false;
  std::vector<std::string> requests;  // to the command service before playing
  // Seconds from 0 to 86400. A non-zero value, like any request, switches the daemon's command
  // service on.
  double hold_s = 0, linger_s = 0;
};

// Takes the whole text as one number: "9.8x", an empty text, overflow (errno set) and NaN (every
// comparison with it is false) are refused, leaving *out untouched.
bool ParseFloat(const char* text, double low, double high, double* out) {
  char* end = nullptr;
  errno = 0;
  double v = strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !(v >= low && v <= high)) return false;
  *out = v;
  return true;
}

bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      fputs(kUsage, stdout);
      exit(0);
    }
    // Anything not starting with '-' is positional, and so is a lone "-".
    if (a.rfind("--", 0) != 0 && !(a.size() > 1 && a[0] == '-')) {
      positional.push_back(a);
      continue;
    }
    static const char* const kOptions[] = {"--columns", "--accel-axes", "--mag-axes", "--accel-scale",
                                           "--mag-scale", "--pace", "--mag-method", "--set",
                                           "--store", "--hold", "--linger"};
    bool known = false;
    // Names must match exactly, so a "--pace=fast" form counts as unknown.
    for (const char* k : kOptions) known = known || a == k;
    if (!known) {
      *error = "unknown option " + a;
      return false;
    }
    // Every known option takes the next argument as its value, even one starting with '-'.
    if (i + 1 >= argc) {
      *error = a + " needs a value";
      return false;
    }
    const char* v = argv[++i];
    double d = 0;
    if (a == "--columns") {
      if (!ParseReplayColumns(v, &o->columns, error)) return false;
    } else if (a == "--accel-axes") {
      o->accel_axes = v;
    } else if (a == "--mag-axes") {
      o->mag_axes = v;
    } else if (a == "--accel-scale" || a == "--mag-scale") {
      // A negative scale is accepted and flips all three axes. 0 is refused, as is anything beyond
      // ±1e6.
      if (!ParseFloat(v, -1e6, 1e6, &d) || d == 0) {
        *error = a + " needs a number other than 0, not \"" + v + "\"";
        return false;
      }
      (a == "--accel-scale" ? o->accel_scale : o->mag_scale) = static_cast<float>(d);
    } else if (a == "--pace") {
      if (strcmp(v, "recorded") != 0 && strcmp(v, "fast") != 0) {
        *error = "--pace is recorded or fast, not \"" + std::string(v) + "\"";
        return false;
      }
      o->fast = strcmp(v, "fast") == 0;
    } else if (a == "--mag-method") {
      if (strcmp(v, "2") != 0 && strcmp(v, "3") != 0) {
        *error = "--mag-method is 2 (min/max) or 3 (ellipsoid fit), not \"" + std::string(v) + "\"";
        return false;
      }
      // A repeated --mag-method sends one cal request each, in order.
      o->requests.push_back(std::string("cal,2,") + v);
    } else if (a == "--set") {
      const char* eq = strchr(v, '=');
      double id = -1;
      // The ID goes through ParseFloat and a floor test, so "5" and "5.0" pass and "5.5" fails.
      // The ID is sent as written: "--set 5.0=1" sends "set,5.0,1".
      if (eq == nullptr || !ParseFloat(std::string(v, eq).c_str(), 0, 32, &id) || id != floor(id)) {
        *error = "--set needs ID=VALUE with ID 0-32 and a number, not \"" + std::string(v) + "\"";
        return false;
      }
      std::string wrong = CheckSetValue(static_cast<int>(id), eq + 1);
      if (!wrong.empty()) {
        *error = "--" + wrong;
        return false;
      }
      o->requests.push_back("set," + std::string(v, eq) + "," + std::string(eq + 1));
    } else if (a == "--store") {
      o->store_path = v;
    } else if (a == "--hold" || a == "--linger") {
      if (!ParseFloat(v, 0, 86400, &d)) {
        *error = a + " needs seconds from 0 to 86400, not \"" + v + "\"";
        return false;
      }
      (a == "--hold" ? o->hold_s : o->linger_s) = d;
    }
  }
  if (positional.size() != 2) {
    *error = "needs LOG.csv and OUTDIR";
    return false;
  }
  o->log_path = positional[0];
  o->out_dir = positional[1];
  return true;
}

// Binary mode keeps every byte, including "\r", for the parser to handle. On failure the message
// uses the errno left by the failed open.
bool ReadFile(const std::string& path, std::string* text, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path + ": " + strerror(errno);
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// Truncates any old file. Returns false when the open or any write failed, because the stream
// state is tested after the flush.
bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  out.flush();
  return static_cast<bool>(out);
}

// The handset's replay file (platform/handset/sim_replay.c).
std::string ReplayFile(const std::vector<ReplaySample>& samples) {
  // An 8-byte magic line, then 32 bytes per sample in host byte order: t_us at 0, three accel
  // floats at 8, three mag floats at 20. For example, 100 samples give 3208 bytes.
  std::string data("KRPLAY1\n", 8);
  for (const ReplaySample& s : samples) {
    char rec[32];
    memcpy(rec, &s.t_us, 8);
    memcpy(rec + 8, s.accel, 12);
    memcpy(rec + 20, s.mag, 12);
    data.append(rec, sizeof rec);
  }
  return data;
}

void SleepMs(long ms) {
  // 1500 ms becomes 1 s and 500000000 ns. nanosleep can end early on a signal, so callers loop and
  // check the time again.
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

bool WriteProcFile(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The text must go in one write: Linux takes uid_map and gid_map only whole, in a single write.
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// Moves this process (and so the daemon it starts) into a network namespace
// of its own with the loopback up: the daemon's fixed port is then private,
// and no request of ours can reach a daemon someone else started. Without
// root a user namespace of its own gives the right to make one. Must run
// before any thread is started.
bool EnterPrivateNetwork(std::string* error) {
  // The plain namespace needs privilege. The first errno is kept because the message reports why
  // that attempt failed.
  if (unshare(CLONE_NEWNET) != 0) {
    const int first = errno;
    // Read before the second unshare: inside the new user namespace, the ids show as the overflow
    // id until the maps are written.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      *error = std::string("cannot make a private network namespace for korvod: ") + strerror(first) +
               " (run as root, or allow unprivileged user namespaces)";
      return false;
    }
    // Linux requires setgroups to be "deny" before an unprivileged process may write gid_map.
    WriteProcFile("/proc/self/setgroups", "deny");
    // Maps id 0 inside to the caller's own id, one id wide, which gives the rights needed to bring
    // up the loopback below.
    if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      *error = std::string("cannot map the user into a private namespace: ") + strerror(errno);
      return false;
    }
  }
  // A new network namespace starts with its loopback down. The flags are read first so that only
  // IFF_UP is added to them.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags |= IFF_UP;
  up = up && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  // errno is saved before close can change it.
  const int why = errno;
  if (fd >= 0) close(fd);
  if (!up) {
    *error = std::string("cannot bring up the loopback of the private network namespace: ") + strerror(why);
    return false;
  }
  return true;
}

// The first error line the daemon logged (with `tag`, or any tag when
// empty), without its newline; empty when there is none.
std::string FirstError(const std::string& log_path, const std::string& tag) {
  std::ifstream in(log_path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Lines are "<priority>\t<tag>\t<text>" with the text's newline as "\n".
    size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos || line.compare(0, a, "6") != 0) continue;
    if (!tag.empty() && line.compare(a + 1, b - a - 1, tag) != 0) continue;
    std::string text = line.substr(b + 1);
    // The text ends with the two characters backslash and 'n', not a real newline.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\\n") == 0) text.resize(text.size() - 2);
    return text;
  }
  return "";
}

// Why korvod ended, in words, from its exit status and its log.
std::string EndReason(int status, const std::string& log_path) {
  // waitpid is not given WUNTRACED here, so the status is either a normal exit or a signal.
  std::string why = WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                      : "signal " + std::to_string(WTERMSIG(status));
  std::string line = FirstError(log_path, "");
  return why + (line.empty() ? "" : ": " + line);
}

// Sends `request` to the command service until it answers; true when the
// reply ends in result 0.
bool Ask(const std::string& request, pid_t daemon, const std::string& log_path, std::string* error) {
  // A fresh Channel is used for each request, and up to 300 send-and-wait attempts are made, each
  // waiting 200 ms for a reply.
  Channel channel;
  if (!channel.Open("127.0.0.1", 62823, error)) return false;
  // "set,5,1" expects a line starting "setResp,", and "cal,2,3" one starting "calResp,".
  const std::string reply = request.substr(0, request.find(',')) + "Resp,";
  for (int attempt = 0; attempt < 300 && !g_interrupted; attempt++) {
    int st = 0;
    // WNOHANG does not block. A daemon that has ended is reaped here, so main must not stop it
    // again.
    if (waitpid(daemon, &st, WNOHANG) == daemon) {
      *error = "korvod ended before its command service answered (" + EndReason(st, log_path) + ")";
      return false;
    }
    // A service that cannot have its socket says so in the log.
    std::string failed = FirstError(log_path, "Sensors");
    // Checked on every attempt, so a service that failed ends the wait at once instead of after
    // 300 tries.
    if (failed.find("error on socket") != std::string::npos ||
        failed.find("error on bind") != std::string::npos) {
      *error = "korvod's command service did not start: " + failed;
      return false;
    }
    if (!channel.Send(request, error)) return false;
    std::string text;
    int got = channel.Receive(200, &text, error);
    if (got < 0) {
      SleepMs(100);  // nothing listens yet: the service is starting
      continue;
    }
    // Any other line, such as a report, or no line at all, just starts another attempt that sends
    // the request again.
    if (got > 0 && text.rfind(reply, 0) == 0) {
      // The result is whatever follows the last comma: "setResp,5,0" succeeds and "setResp,5,2" is
      // refused.
      if (text.substr(text.rfind(',') + 1) == "0") return true;
      *error = "the daemon refused \"" + request + "\": " + text;
      return false;
    }
  }
  *error = "no answer from korvod's command service on port 62823 within a minute";
  return false;
}

// Scans the record from `*offset` for a line of `kind`, counting the
// replayed samples ("mag" lines) on the way into `*played` when given.
bool RecordHas(const std::string& record_path, const std::string& kind, long* offset,
               size_t* played = nullptr) {
  // Reopens the file on each call and resumes at *offset, so one offset shared across calls reads
  // each line once. main uses one offset for both the hold wait and the replay wait.
  std::ifstream in(record_path, std::ios::binary);
  if (!in) return false;
  in.seekg(*offset);
  std::string line;
  while (std::getline(in, line)) {
    // A last line without "\n" sets eof. It is not counted and the offset stays before it, so a
    // later call reads it whole.
    if (in.eof()) break;  // a line still being written
    *offset += static_cast<long>(line.size()) + 1;
    size_t tab = line.find('\t');
    if (played != nullptr && tab != std::string::npos && line.compare(tab + 1, 4, "mag\t") == 0) {
      ++*played;
    }
    // The kind must fill the whole second field: "…\treplayhold" and "…\treplayhold\t…" match,
    // "…\treplayholdx" does not. It returns at the first match, with *offset just past that line.
    if (tab != std::string::npos && line.compare(tab + 1, kind.size(), kind) == 0 &&
        (line.size() == tab + 1 + kind.size() || line[tab + 1 + kind.size()] == '\t')) {
      return true;
    }
  }
  return false;
}

// Prints the last posture's first four values as integers. The calibration line is printed only
// for a 38-byte store, read as six floats from byte 10 (three offsets, then three gains); all
// zeros count as none stored.
void Summary(SimHandset& sim, const std::string& out_dir, size_t played, double seconds) {
  std::vector<SimRecord> postures = sim.Records("posture");
  printf("played %zu samples in %.1f s; %zu postures written by korvod\n", played, seconds, postures.size());
  if (!postures.empty()) {
    const SimRecord& p = postures.back();
    if (p.values.size() >= 4) {
      printf("last posture: heading %lld, pitch %lld, roll %lld, accuracy %lld\n",
             static_cast<long long>(p.values[0]), static_cast<long long>(p.values[1]),
             static_cast<long long>(p.values[2]), static_cast<long long>(p.values[3]));
    }
  }
  std::string store = sim.sandbox().ReadFile("/data/data/tavi/TVNVM0");
  float cal[6];
  if (store.size() == 38) {
    memcpy(cal, store.data() + 10, sizeof cal);
    bool any = false;
    for (float v : cal) any = any || v != 0.0f;
    if (any) {
      printf("stored magnetometer calibration: offsets %.2f %.2f %.2f uT, gains %.3f %.3f %.3f\n", cal[0], cal[1],
             cal[2], cal[3], cal[4], cal[5]);
    } else {
      printf("no magnetometer calibration stored\n");
    }
  }
  printf("results in %s\n", out_dir.c_str());
}

}  // namespace

// Usage, axis-map, log and store errors all exit with 2 before the daemon or the namespace exists.
// Only the output directory may have been made by then.
int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseArgs(argc, argv, &o, &error)) {
    if (error.rfind("unknown option ", 0) == 0) {
      fprintf(stderr, "%s\n", error.c_str());
    } else {
      fprintf(stderr, "korvoreplay: %s (korvoreplay --help tells more)\n", error.c_str());
    }
    return 2;
  }
  AxisMap accel_map, mag_map;
  // The second map is parsed only if the first succeeds, so error holds the first failure.
  if (!ParseAxisMap(o.accel_axes, o.accel_scale, &accel_map, &error) ||
      !ParseAxisMap(o.mag_axes, o.mag_scale, &mag_map, &error)) {
    fprintf(stderr, "korvoreplay: %s\n", error.c_str());
    return 2;
  }
  std::string text, store;
  std::vector<ReplaySample> samples;
  if (!ReadFile(o.log_path, &text, &error)) {
    fprintf(stderr, "korvoreplay: %s\n", error.c_str());
    return 2;
  }
  if (!ParseReplayLog(text, o.columns, accel_map, mag_map, &samples, &error)) {
    fprintf(stderr, "korvoreplay: %s: %s\n", o.log_path.c_str(), error.c_str());
    return 2;
  }
  // The store is read only when --store is given. An empty store file then leaves the sandbox
  // without a TVNVM0, just as if no --store was given.
  if (!o.store_path.empty() && !ReadFile(o.store_path, &store, &error)) {
    fprintf(stderr, "korvoreplay: %s\n", error.c_str());
    return 2;
  }
  // An existing directory is accepted; the three result files in it are replaced.
  if (mkdir(o.out_dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "korvoreplay: cannot make %s: %s\n", o.out_dir.c_str(), strerror(errno));
    return 2;
  }
  std::string replaced;
  for (const char* name : {"handset-record.tsv", "TVNVM0", "korvod.log"}) {
    struct stat st;
    if (stat((o.out_dir + "/" + name).c_str(), &st) == 0) replaced += std::string(replaced.empty() ? "" : ", ") + name;
  }
  if (!replaced.empty()) {
    fprintf(stderr, "korvoreplay: replacing %s in %s with this run's\n", replaced.c_str(), o.out_dir.c_str());
  }
  // Comes before SimHandset is made, so that unshare runs while the process is still
  // single-threaded.
  if (!EnterPrivateNetwork(&error)) {
    fprintf(stderr, "korvoreplay: %s\n", error.c_str());
    return 1;
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnInterrupt;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  SimHandset sim;
  // A log carries no gyroscope: the handset has none.
  sim.RemoveDevice("/dev/gyroscope");
  sim.sandbox().MakeDirs("/data/data/tavi");
  if (!store.empty()) sim.sandbox().WriteFile("/data/data/tavi/TVNVM0", store);
  // The whole log is in the sandbox before the daemon starts.
  sim.sandbox().WriteFile("/sim/replay", ReplayFile(samples));
  sim.sandbox().AddEnv("PLATFORM_LOG_FILE=" + o.out_dir + "/korvod.log");
  sim.sandbox().AddEnv("PLATFORM_LOG_STDERR=0");
  // The old log is removed so FirstError sees only this run's lines.
  unlink((o.out_dir + "/korvod.log").c_str());
  bool service = !o.requests.empty() || o.hold_s > 0 || o.linger_s > 0;
  // Without --pace fast and without a service, this is "replay=1 sleep=skip realtime=1"; --hold
  // adds " service=1".
  const std::string common = std::string("replay=1 sleep=skip") + (o.fast ? "" : " realtime=1") +
                             (service ? " service=1" : "");
  // Nothing enabled yet: the daemon waits in the driver, its service runs.
  sim.SetControl(common);
  pid_t daemon = sim.StartDaemon();
  int status = 0;
  if (daemon <= 0) {
    fprintf(stderr, "korvoreplay: cannot start korvod (%s)\n", HandsetSandbox::BinPath("korvod").c_str());
    return 1;
  }
  const std::string log_path = o.out_dir + "/korvod.log";
  const std::string record = sim.root() + "/sim/record";
  long offset = 0;
  if (service) {
    // Enabling the sensors re-opens the library, which resets method and
    // tuning: the requests go in once the daemon reads, before the first
    // sample is played. The hold comes after them, so that a recorder
    // registering then stays the service's client for the replay.
    sim.SetControl(common + " mflag=1 oflag=1 replayhold=1");
    // Waits for the daemon's replayhold line. If the daemon ends first, status 1 stops the loop,
    // and daemon = -1 keeps StopDaemon off a process already reaped.
    while (status == 0 && !g_interrupted && !RecordHas(record, "replayhold", &offset)) {
      int st = 0;
      if (waitpid(daemon, &st, WNOHANG) == daemon) {
        fprintf(stderr, "korvoreplay: korvod ended before the replay (%s); see %s\n",
                EndReason(st, log_path).c_str(), log_path.c_str());
        daemon = -1;
        status = 1;
      }
      SleepMs(20);
    }
    // After the first refusal, status is 1 and the remaining requests are skipped.
    for (const std::string& request : o.requests) {
      if (status == 0 && !Ask(request, daemon, log_path, &error)) {
        fprintf(stderr, "korvoreplay: %s; see %s\n", error.c_str(), log_path.c_str());
        status = 1;
      }
    }
    if (status == 0 && o.hold_s > 0) {
      printf("holding %.0f s before playing; korvod's command service (port 62823) is in\n"
             "korvoreplay's own network namespace, reached with e.g.\n"
             "  nsenter --net=/proc/%d/ns/net %s record FILE\n",
             o.hold_s, static_cast<int>(getpid()), HandsetSandbox::BinPath("korvoctl").c_str());
      fflush(stdout);
      // next moves on by 5 s steps, so progress lines keep a 5 s rhythm even if one loop turn runs
      // late.
      double end = MonotonicSeconds() + o.hold_s, next = MonotonicSeconds() + 5;
      while (MonotonicSeconds() < end && !g_interrupted) {
        if (MonotonicSeconds() >= next) {
          fprintf(stderr, "korvoreplay: holding, %.0f s left\n", end - MonotonicSeconds());
          next += 5;
        }
        SleepMs(50);
      }
    }
  }
  double started = MonotonicSeconds();
  if (status == 0) {
    // Dropping replayhold lets the daemon start playing the samples.
    sim.SetControl(common + " mflag=1 oflag=1");
    size_t played = 0;
    double next = started + 5;
    // Stops at the replayend line or on interrupt. played counts the mag lines seen, one per
    // sample played.
    while (!g_interrupted && !RecordHas(record, "replayend", &offset, &played)) {
      int st = 0;
      if (waitpid(daemon, &st, WNOHANG) == daemon) {
        fprintf(stderr, "korvoreplay: korvod ended during the replay (%s); see %s\n",
                EndReason(st, log_path).c_str(), log_path.c_str());
        daemon = -1;
        status = 1;
        break;
      }
      if (MonotonicSeconds() >= next) {
        // ParseReplayLog refuses a log without samples, so the division has a non-zero divisor.
        // For example, 250 of 1000 gives 25%.
        fprintf(stderr, "korvoreplay: %zu of %zu samples played (%.0f%%) in %.0f s\n", played, samples.size(),
                100.0 * static_cast<double>(played) / static_cast<double>(samples.size()),
                MonotonicSeconds() - started);
        next += 5;
      }
      SleepMs(20);
    }
  }
  // Also measured after a failure, but only the summary printed on success uses it.
  double played_s = MonotonicSeconds() - started;
  // Lingers only after a successful replay, with the service still running.
  for (double end = MonotonicSeconds() + o.linger_s;
       status == 0 && MonotonicSeconds() < end && !g_interrupted;)
    SleepMs(50);
  // Only a daemon that has not been reaped above is stopped.
  if (daemon > 0) sim.StopDaemon(daemon);
  // An interrupt turns any status into 1, and so skips the summary.
  if (g_interrupted) {
    fprintf(stderr, "korvoreplay: interrupted\n");
    status = 1;
  }
  // Any text the sandbox holds in /korvod.err is passed on to stderr.
  std::string err = sim.sandbox().ReadFile("/korvod.err");
  if (!err.empty()) fprintf(stderr, "%s", err.c_str());
  // The record, under kRecordHeader, and the store are written even after a failure, so OUTDIR
  // keeps whatever the run produced.
  if (!WriteFile(o.out_dir + "/handset-record.tsv", kRecordHeader + sim.sandbox().ReadFile("/sim/record")) ||
      !WriteFile(o.out_dir + "/TVNVM0", sim.sandbox().ReadFile("/data/data/tavi/TVNVM0"))) {
    fprintf(stderr, "korvoreplay: cannot write into %s\n", o.out_dir.c_str());
    return 1;
  }
  // The count passed is the number of samples in the log, not the played counter from the loop.
  if (status == 0) Summary(sim, o.out_dir, samples.size(), played_s);
  return status;
}
