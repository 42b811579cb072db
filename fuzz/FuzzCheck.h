#ifndef FUZZ_FUZZCHECK_H
#define FUZZ_FUZZCHECK_H

// A fuzz target's check of what the code under test promises: on failure
// it names the check, then traps so that libFuzzer keeps the input.

#include <stdio.h>

#define FUZZ_CHECK(condition)                                                       \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      __builtin_trap();                                                             \
    }                                                                               \
  } while (0)

#endif
