// korvod: the handset's sensor daemon. Started once without arguments; runs
// until killed. Returns -1 (exit status 255) only after a failed start.

#include "Daemon.h"

int main() { return Daemon_Main(); }
