#ifndef MOTIONLIB_LIBASSERT_H
#define MOTIONLIB_LIBASSERT_H

// Consistency checks for programming errors inside the library (null state,
// bad mode). A failed check stops the process naming the source stem and
// line, with an empty message.

#define LIB_ASSERT(cond, stem, line) \
  do {                               \
    if (!(cond)) LibAssertFail(stem, line); \
  } while (0)

[[noreturn]] void LibAssertFail(const char* stem, int line);

#endif  // MOTIONLIB_LIBASSERT_H
