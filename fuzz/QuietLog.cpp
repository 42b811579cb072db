// Built into every fuzz target. A campaign runs millions of inputs and the
// components log a line or more for most of them through the log stand-in:
// copied to stderr (and so to the run's log file) that fills the disk in
// hours. Before any other initialiser runs, the stand-in's stderr copy is
// switched off and a capture file named in the environment is dropped.
// PLATFORM_LOG_STDERR=1 set by hand brings the lines back when reproducing
// one input.

#include <stdlib.h>

__attribute__((constructor(101))) static void QuietLog() {
  setenv("PLATFORM_LOG_STDERR", "0", 0);
  unsetenv("PLATFORM_LOG_FILE");
}
