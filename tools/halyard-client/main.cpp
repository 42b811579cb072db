// halyard-client: one update cycle of libhalyard.so, as an app runs it,
// with what happened to each library in words. See kClientUsage.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ClientOptions.h"
#include "CodeWords.h"
#include "CycleReport.h"
#include "HalyardApi.h"
#include "ModuleLog.h"

namespace {

// Monotonic clock in seconds, so the deadlines and settle waits ignore wall-clock changes.
double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void Sleep(int ms) { usleep(ms * 1000); }

// Answers InitUpdateModule's code, 0 on success; main calls it once per start, and twice when it
// swaps.
int Start(const ClientOptions& o) {
  return InitUpdateModule(0, o.dir.c_str(), o.appVersion.c_str(), o.appBuild, 100,
                          "halyard-client", "halyard-client", "halyard-client", 1, 1, 19, 2, 3,
                          o.host.c_str(), o.port, o.hostHeader.c_str());
}

// The lookup an app makes at start: the path to load ("" its own file).
bool Lookup(const std::string& name, std::string* path) {
  // The API takes a char*, so the name is copied into a writable, NUL-terminated buffer.
  std::vector<char> arg(name.begin(), name.end());
  arg.push_back('\0');
  char* answer = SearchLoadFileIsUpdate(arg.data());
  // Null means the lookup failed; the answer is copied before free, and an empty string means the
  // app's own file.
  if (answer == nullptr) return false;
  *path = answer;
  free(answer);
  return true;
}

// The module writes a line "=========REPORT:err=N=========" to standard
// output for every statistics report. While it runs, fd 1 goes to an
// unlinked file; Collect puts it back and answers the codes.
class ReportCapture {
 public:
  // stdout is flushed first so earlier output reaches the terminal, not the file; the file is
  // unlinked at once, so it disappears when its descriptors close.
  bool Begin() {
    char path[] = "/tmp/halyard-client-stdout-XXXXXX";
    fd_ = mkstemp(path);
    if (fd_ < 0) return false;
    unlink(path);
    fflush(stdout);
    saved_ = dup(1);
    return saved_ >= 0 && dup2(fd_, 1) >= 0;
  }
  std::vector<int> Collect() {
    std::vector<int> codes;
    if (fd_ < 0) return codes;
    // Flushing before restoring fd 1 puts the module's buffered report lines into the file.
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    std::string text;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    // pread reads from offset 0 because the file's own write offset sits at its end.
    while ((n = pread(fd_, buf, sizeof buf, at)) > 0) {
      text.append(buf, static_cast<size_t>(n));
      at += n;
    }
    close(fd_);
    fd_ = -1;
    const char kMark[] = "REPORT:err=";
    // Each mark gives one code; "=========REPORT:err=-5=========" gives -5, because atoi stops at
    // the '='.
    for (size_t p = text.find(kMark); p != std::string::npos; p = text.find(kMark, p + 1)) {
      codes.push_back(atoi(text.c_str() + p + strlen(kMark)));
    }
    return codes;
  }

 private:
  int fd_ = -1;
  int saved_ = -1;
};

// "set file list event" is the arrival; any line starting with "file list request" (17 characters)
// ends the request too.
bool ListSettled(const std::string& line) {
  return line == "set file list event" || line == "file list request complate" ||
         line.compare(0, 17, "file list request") == 0;
}

// Waits for the update thread's file-list outcome after a start.
void WaitForList(ModuleLog* log, double seconds, bool settled) {
  double end = Now() + seconds;
  // Passing settled as true skips the wait entirely.
  while (!settled && Now() < end) {
    for (const std::string& t : log->ReadNew()) settled = settled || ListSettled(t);
    if (!settled) Sleep(50);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ClientOptions o;
  std::string error;
  if (ParseClientOptions(argc, argv, &o, &error) != 0) {
    // Errors starting "unknown option " are printed as they are; all others get the tool's prefix.
    fprintf(stderr, error.compare(0, 15, "unknown option ") == 0 ? "%s\n" : "halyard-client: %s\n",
            error.c_str());
    return 2;
  }
  if (o.help) {
    fputs(kClientUsage, stdout);
    return 0;
  }
  // Duplicate names are refused because CycleReport::Find would only ever reach the first of them.
  for (size_t i = 0; i < o.files.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (o.files[i].first == o.files[j].first) {
        fprintf(stderr, "halyard-client: %s is given twice; give each name once\n",
                o.files[i].first.c_str());
        return 2;
      }
    }
  }
  struct stat st;
  // An existing path passes mkdir with EEXIST, so stat then checks that it is a directory.
  if (mkdir(o.dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "halyard-client: cannot make the working directory %s: %s\n", o.dir.c_str(),
            strerror(errno));
    return 2;
  }
  if (stat(o.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "halyard-client: --dir %s is not a directory\n", o.dir.c_str());
    return 2;
  }

  bool keepLog = !o.logPath.empty();
  if (keepLog) {
    // O_EXCL refuses an existing file, so the log starts empty and ModuleLog's offset 0 sees only
    // this run's lines.
    int fd = open(o.logPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      fprintf(stderr, "halyard-client: --log %s: %s (give a new file)\n", o.logPath.c_str(),
              errno == EEXIST ? "exists already" : strerror(errno));
      return 2;
    }
    close(fd);
  } else {
    char path[] = "/tmp/halyard-client-log-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
      fprintf(stderr, "halyard-client: cannot make a log file in /tmp: %s\n", strerror(errno));
      return 2;
    }
    close(fd);
    o.logPath = path;
  }
  // Read by the log stand-in on every line; set before any module thread runs.
  setenv("PLATFORM_LOG_FILE", o.logPath.c_str(), 1);
  // Overwrite flag 0 keeps a value already set in the environment.
  setenv("PLATFORM_LOG_STDERR", "0", 0);

  CycleReport report;
  // Names are added before Start so the first log lines already find them.
  for (const auto& f : o.files) report.Add(f.first, f.second);
  ModuleLog log(o.logPath);
  ReportCapture reports;
  bool captured = reports.Begin();

  fprintf(stderr, "halyard-client: update cycle against %s:%d in %s\n", o.host.c_str(), o.port,
          o.dir.c_str());
  int rc = Start(o);
  if (rc != 0) {
    // The module is closed even after a failed start, and Collect puts stdout back before anything
    // is printed.
    CloseUpdateModule();
    reports.Collect();
    fprintf(stderr, "halyard-client: the module did not start: InitUpdateModule answered %s\n",
            CodeInWords(rc).c_str());
    if (!keepLog) unlink(o.logPath.c_str());
    return 2;
  }
  // The start-up lookup runs before the version report, as in an app; only answer 0 queues the
  // name for a check.
  for (NameOutcome& n : report.names()) {
    std::string path;
    if (Lookup(n.name, &path)) n.loadAtStart = path;
    n.reportAnswer = SetCurrentAPKFileVersion(n.name.c_str(), n.version.c_str());
    n.queued = n.reportAnswer == 0;
  }
  double deadline = Now() + o.timeoutSeconds;
  bool settled = false;
  // Polls the log every 100 ms until each queued name has an outcome or the timeout passes.
  while (!settled && Now() < deadline) {
    for (const std::string& t : log.ReadNew()) {
      if (report.Feed(t, Now())) {
        fprintf(stderr, "halyard-client: checking %s\n", report.currentName().c_str());
      }
    }
    settled = report.Settled(Now());
    if (!settled) Sleep(100);
  }
  CloseUpdateModule();
  // One more read after closing catches lines the module wrote while shutting down.
  for (const std::string& t : log.ReadNew()) report.Feed(t, Now());
  report.CloseOpen(o.timeoutSeconds);

  bool anyRecorded = false;
  for (const NameOutcome& n : report.names()) anyRecorded = anyRecorded || n.recorded;
  // The second start runs only when something was recorded and swapping was asked for.
  if (anyRecorded && o.swap) {
    fprintf(stderr, "halyard-client: next start, swapping the verified downloads in\n");
    rc = Start(o);
    bool listDone = false;
    for (NameOutcome& n : report.names()) {
      if (!n.recorded) continue;
      n.swapTried = true;
      std::string path;
      // Only a non-empty path counts as swapped in, since an empty answer means the app's own
      // file.
      if (rc == 0 && Lookup(n.name, &path) && !path.empty()) {
        n.swapped = true;
        n.loadAfter = path;
      }
      // Lines read after each lookup are credited to that name's swap reasons.
      for (const std::string& t : log.ReadNew()) {
        report.FeedSwapLine(&n, t);
        listDone = listDone || ListSettled(t);
      }
      // A failed restart replaces any reason the log gave.
      if (rc != 0) n.swapWhy = "the module did not start again: " + CodeInWords(rc);
    }
    // Let the start's file-list request finish, so closing does not cut it.
    if (rc == 0) WaitForList(&log, 5, listDone);
    CloseUpdateModule();
  }

  // Collected after both starts so all their reports are counted, and before the summary so it
  // goes to the real stdout.
  std::vector<int> codes = reports.Collect();
  printf("update server %s:%d, working directory %s\n", o.host.c_str(), o.port, o.dir.c_str());
  printf("file list: %s\n", report.ListInWords().c_str());
  if (report.oldHttp()) {
    printf("note: the server answers HTTP/1.0; the module reads only HTTP/1.1 replies\n");
  }
  int checked = 0, failed = 0;
  for (const NameOutcome& n : report.names()) {
    for (const std::string& line : CycleReport::Describe(n)) printf("%s\n", line.c_str());
    checked += CycleReport::Checked(n) ? 1 : 0;
    failed += CycleReport::Failed(n) ? 1 : 0;
  }
  if (!captured) {
    printf("statistics reports: not captured\n");
  } else if (codes.empty()) {
    printf("statistics reports: none (no failure reported)\n");
  } else {
    printf("statistics reports sent to %s:1863:\n", o.host.c_str());
    for (int c : codes) printf("  %s\n", CodeInWords(c).c_str());
  }
  printf("%d of %zu checked, %d failed\n", checked, report.names().size(), failed);
  if (keepLog) printf("module log: %s\n", o.logPath.c_str());
  else unlink(o.logPath.c_str());
  // Exit 1 when nothing got a check reply (even with failures), 3 when any name failed, otherwise
  // 0.
  if (checked == 0) return 1;
  return failed > 0 ? 3 : 0;
}
