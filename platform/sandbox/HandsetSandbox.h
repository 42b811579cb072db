#ifndef PLATFORM_SANDBOX_HANDSETSANDBOX_H
#define PLATFORM_SANDBOX_HANDSETSANDBOX_H

// A private handset file system for one test: a fresh directory that stands
// for "/", plus the means to run this build's programs inside it (preloading
// the path sandbox and any further stand-ins, through the emulator when the
// build is cross compiled).
//
// In-process use: a test program linked with libhandset_sandbox.so calls
// EnterInProcess(); from then on the handset paths of the code under test
// resolve into root().

#include <sys/types.h>

#include <string>
#include <vector>

class HandsetSandbox {
 public:
  HandsetSandbox();
  ~HandsetSandbox();
  HandsetSandbox(const HandsetSandbox&) = delete;
  HandsetSandbox& operator=(const HandsetSandbox&) = delete;

  const std::string& root() const { return root_; }
  // Where a handset path lives on the build machine.
  std::string Path(const std::string& handset_path) const;
  // Creates parent directories as needed.
  void WriteFile(const std::string& handset_path, const std::string& contents) const;
  // Empty string when the file does not exist.
  std::string ReadFile(const std::string& handset_path) const;
  bool Exists(const std::string& handset_path) const;
  void MakeDirs(const std::string& handset_path) const;

  void EnterInProcess() const;

  // Extra stand-in libraries (full paths) preloaded into spawned programs
  // ahead of the path sandbox.
  void AddPreload(const std::string& library_path) { preloads_.push_back(library_path); }
  // The same, but ahead of every stand-in added so far; adding a library that
  // is already there changes nothing.
  void PrependPreload(const std::string& library_path);
  // Extra environment ("K=V") for spawned programs.
  void AddEnv(const std::string& kv) { env_.push_back(kv); }

  // File-system fault switches (syntax in sandbox.h), e.g.
  // "write:TVNVM0:short,rename:*:EXDEV". SetFaults applies them to this
  // process at once (the test program links libhandset_sandbox.so; it need
  // not have entered the sandbox) and replaces earlier ones; "" clears them,
  // and so does this sandbox's destructor. SetSpawnFaults gives them to the
  // programs Spawn starts from now on instead. A malformed list aborts the
  // test with the reason on stderr.
  void SetFaults(const std::string& faults);
  void SetSpawnFaults(const std::string& faults);
  // Calls failed by this process's switches since SetFaults: a test checks
  // it to know that its fault really happened.
  static int FaultsFired();

  // Starts `argv` (argv[0] a full path of this build) in the sandbox with
  // stdout and stderr sent to the given files (empty: inherit). Returns the pid.
  pid_t Spawn(const std::vector<std::string>& argv, const std::string& stdout_path = "",
              const std::string& stderr_path = "") const;
  // Waits up to timeout_ms; returns the exit status, 128+signal when killed
  // by a signal, or -1 on timeout (the child keeps running).
  static int Wait(pid_t pid, int timeout_ms);
  // SIGKILLs and reaps.
  static void Kill(pid_t pid);

  // Starts `argv` outside any sandbox, stdout and stderr both into `output`;
  // a program of this build (`of_this_build`) goes through the emulator when
  // the build is cross compiled. Returns the pid.
  static pid_t StartOutside(std::vector<std::string> argv, const std::string& output,
                            bool of_this_build);
  // StartOutside, then Wait: the exit status, or -1 after `timeout_ms` (the
  // program killed).
  static int RunOutside(const std::vector<std::string>& argv, const std::string& output,
                        bool of_this_build, int timeout_ms);

  static std::string BinPath(const std::string& name);
  static std::string LibPath(const std::string& name);

 private:
  std::string root_;
  std::vector<std::string> preloads_;
  std::vector<std::string> env_;
  std::string spawn_faults_;
  bool faults_set_ = false;
};

#endif
