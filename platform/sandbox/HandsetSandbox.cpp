/*
 * Implements HandsetSandbox. The constructor makes a fresh directory under TMPDIR (or /tmp)
 * holding the handset's top-level directories, and the path helpers join handset paths onto that
 * root. Spawn runs a program with LD_PRELOAD, HANDSET_ROOT and, optionally, HANDSET_FAULTS set, so
 * the preloaded path sandbox redirects into the root. Fault lists are checked or installed through
 * the sandbox.h functions. The destructor clears any in-process faults it set and removes the tree
 * unless KEEP_HANDSET_SANDBOX is "1". StartOutside, RunOutside, Wait and Kill handle children run
 * outside the sandbox.
 */
#include "HandsetSandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "sandbox.h"

extern char** environ;

namespace {

void RemoveTree(const std::string& path) {
  // Removes the tree with rm -rf through the shell; the exit status is discarded.
  std::string cmd = "rm -rf '" + path + "'";
  int ignored = system(cmd.c_str());
  (void)ignored;
}

}  // namespace

HandsetSandbox::HandsetSandbox() {
  const char* tmp = getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/handset-XXXXXX";
  // mkdtemp rewrites the six trailing X characters in place, so the template goes in a writable
  // NUL-terminated buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  // Aborts, since nothing below can work without a root.
  if (mkdtemp(buf.data()) == nullptr) abort();
  root_ = buf.data();
  for (const char* d : {"/dev", "/sys/bus/platform/drivers", "/sys/devices/system/soc/soc0",
                        "/data/data", "/sdcard"}) {
    // MakeDirs also creates the intermediate parents, such as /sys/bus before /sys/bus/platform.
    MakeDirs(d);
  }
}

HandsetSandbox::~HandsetSandbox() {
  // Clears only when this object installed a non-empty list, so after SetFaults("") there is
  // nothing to undo.
  if (faults_set_) handset_sandbox_set_faults(nullptr);
  const char* keep = getenv("KEEP_HANDSET_SANDBOX");
  if (keep == nullptr || strcmp(keep, "1") != 0) RemoveTree(root_);
}

std::string HandsetSandbox::Path(const std::string& handset_path) const {
  // Plain concatenation, so handset_path must start with '/'; for example, root R plus /dev gives
  // R/dev.
  return root_ + handset_path;
}

void HandsetSandbox::MakeDirs(const std::string& handset_path) const {
  std::string full = Path(handset_path);
  // Starts one past the root's length so the root itself is skipped. It then runs mkdir on each
  // prefix that ends at a '/' and on the full path; for example, /sdcard/a makes R/sdcard and then
  // R/sdcard/a. Errors such as EEXIST are ignored.
  for (size_t pos = root_.size() + 1; pos <= full.size(); ++pos) {
    if (pos == full.size() || full[pos] == '/') {
      std::string part = full.substr(0, pos);
      ::mkdir(part.c_str(), 0755);
    }
  }
}

void HandsetSandbox::WriteFile(const std::string& handset_path, const std::string& contents) const {
  size_t slash = handset_path.rfind('/');
  // slash > 0 skips a file directly under '/', whose parent is the root itself.
  if (slash != std::string::npos && slash > 0) MakeDirs(handset_path.substr(0, slash));
  std::ofstream out(Path(handset_path), std::ios::binary | std::ios::trunc);
  out << contents;
}

std::string HandsetSandbox::ReadFile(const std::string& handset_path) const {
  // When the file cannot be opened, the stream inserts nothing and the result is an empty string.
  std::ifstream in(Path(handset_path), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool HandsetSandbox::Exists(const std::string& handset_path) const {
  struct stat st;
  return ::stat(Path(handset_path).c_str(), &st) == 0;
}

void HandsetSandbox::PrependPreload(const std::string& library_path) {
  // The duplicate check keeps each library once; AddPreload appends without any check.
  for (const std::string& p : preloads_) {
    if (p == library_path) return;
  }
  preloads_.insert(preloads_.begin(), library_path);
}

void HandsetSandbox::EnterInProcess() const {
  // Overwrites any earlier HANDSET_ROOT, so the mapping code resolves into this sandbox from now
  // on.
  setenv("HANDSET_ROOT", root_.c_str(), 1);
  // Touch the interposer so a test that forgot to link it fails loudly here.
  char out[64];
  (void)handset_sandbox_map("/", out, sizeof out);
}

void HandsetSandbox::SetFaults(const std::string& faults) {
  // Parses and installs in one call, aborting on a malformed list; faults_set_ then records
  // whether the destructor has anything to clear.
  if (handset_sandbox_set_faults(faults.c_str()) != 0) abort();
  faults_set_ = !faults.empty();
}

void HandsetSandbox::SetSpawnFaults(const std::string& faults) {
  // Only checked here, so a bad list fails now and not inside a spawned child; it is stored for
  // Spawn and not installed.
  if (handset_sandbox_check_faults(faults.c_str()) != 0) abort();
  spawn_faults_ = faults;
}

int HandsetSandbox::FaultsFired() { return handset_sandbox_faults_fired(); }

std::string HandsetSandbox::BinPath(const std::string& name) { return std::string(KORVO_BIN_DIR) + "/" + name; }
std::string HandsetSandbox::LibPath(const std::string& name) { return std::string(KORVO_LIB_DIR) + "/" + name; }

pid_t HandsetSandbox::Spawn(const std::vector<std::string>& argv, const std::string& stdout_path,
                            const std::string& stderr_path) const {
  std::string preload;
  for (const std::string& p : preloads_) preload += p + ":";
  preload += LibPath("libhandset_sandbox.so");

  std::vector<std::string> env;
  // Copies the parent's environment without LD_PRELOAD and HANDSET_ROOT, and without
  // HANDSET_FAULTS only when spawn faults replace it. The counts 11, 13 and 15 are the lengths of
  // those prefixes.
  for (char** e = environ; *e; ++e) {
    if (strncmp(*e, "LD_PRELOAD=", 11) == 0 || strncmp(*e, "HANDSET_ROOT=", 13) == 0) continue;
    if (!spawn_faults_.empty() && strncmp(*e, "HANDSET_FAULTS=", 15) == 0) continue;
    env.push_back(*e);
  }
  env.push_back("HANDSET_ROOT=" + root_);
  if (!spawn_faults_.empty()) env.push_back("HANDSET_FAULTS=" + spawn_faults_);
  // Entries from AddEnv are appended after the sandbox's own variables.
  for (const std::string& kv : env_) env.push_back(kv);

  std::vector<std::string> args;
  std::string emulator = KORVO_EMULATOR;
  if (!emulator.empty()) {
    // The preload is for the guest program, not for the emulator itself.
    args = {emulator, "-E", "LD_PRELOAD=" + preload};
  } else {
    env.push_back("LD_PRELOAD=" + preload);
  }
  args.insert(args.end(), argv.begin(), argv.end());

  std::vector<char*> cargs, cenv;
  // These pointers stay valid because args and env are not changed after this point.
  for (std::string& a : args) cargs.push_back(&a[0]);
  cargs.push_back(nullptr);
  for (std::string& e : env) cenv.push_back(&e[0]);
  cenv.push_back(nullptr);

  // Both arrays are built before fork, so the child only opens, dup2s and execs.
  pid_t pid = fork();
  if (pid == 0) {
    if (!stdout_path.empty()) {
      int fd = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, 1);
    }
    if (!stderr_path.empty()) {
      int fd = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, 2);
    }
    execvpe(cargs[0], cargs.data(), cenv.data());
    // 127 when exec fails, the status shells use for a command that was not found.
    _exit(127);
  }
  return pid;
}

int HandsetSandbox::Wait(pid_t pid, int timeout_ms) {
  // Polls every 10 ms until waited reaches timeout_ms; for example, 100 ms gives 11 waitpid calls
  // before -1.
  for (int waited = 0;; waited += 10) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    }
    // Also -1 when waitpid fails, for example because the pid is not a child or was already
    // reaped.
    if (r < 0) return -1;
    if (waited >= timeout_ms) return -1;
    struct timespec ts = {0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
}

void HandsetSandbox::Kill(pid_t pid) {
  kill(pid, SIGKILL);
  int status;
  // Reaps the child so it is not left as a zombie.
  waitpid(pid, &status, 0);
}

pid_t HandsetSandbox::StartOutside(std::vector<std::string> argv, const std::string& output,
                                   bool of_this_build) {
  const std::string emulator = KORVO_EMULATOR;
  // The emulator becomes argv[0] and the program its first argument; other programs run directly.
  if (of_this_build && !emulator.empty()) argv.insert(argv.begin(), emulator);
  pid_t pid = fork();
  if (pid == 0) {
    // stdout and stderr share one descriptor, so their output interleaves in a single file.
    int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(&a[0]);
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

int HandsetSandbox::RunOutside(const std::vector<std::string>& argv, const std::string& output,
                               bool of_this_build, int timeout_ms) {
  pid_t pid = StartOutside(argv, output, of_this_build);
  int status = Wait(pid, timeout_ms);
  // A child that timed out is killed and reaped, and -1 is returned.
  if (status == -1) Kill(pid);
  return status;
}
