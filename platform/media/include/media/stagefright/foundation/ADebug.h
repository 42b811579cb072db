/*
 * Assertion macros that abort the process through __android_log_assert when a condition or
 * comparison fails. Each body is wrapped in do/while(0), so a macro acts as one statement even
 * after an unbraced if.
 */
#ifndef PLATFORM_MEDIA_STAGEFRIGHT_FOUNDATION_ADEBUG_H
#define PLATFORM_MEDIA_STAGEFRIGHT_FOUNDATION_ADEBUG_H

// Consistency checks that abort through the platform log assertion:
//   CHECK(x)          -> "CHECK(x) failed."
//   CHECK_EQ(x, y)    -> "CHECK_EQ( x,y) failed: <x> vs. <y>"
// (and CHECK_NE, _LE, _LT, _GE, _GT alike). Values are printed as integers.

#include <android/log.h>

#ifndef LOG_TAG
// This is a null tag when the including file defines none, so a file should define LOG_TAG before
// including this header to tag its abort messages.
#define LOG_TAG NULL
#endif

#define CHECK(condition)                                                              \
  do {                                                                                \
    if (!(condition)) {                                                               \
      __android_log_assert(#condition, LOG_TAG, "%s", "CHECK(" #condition ") failed."); \
    }                                                                                 \
  } while (0)

// Each operand is evaluated once and widened to long long before the comparison, so unsigned and
// signed values compare by value. For example, CHECK_GE((uint32_t)3000000000, -1) passes, whereas
// a plain >= would convert -1 to unsigned and fail.
#define MAKE_COMPARISON(suffix, op, x, y)                                             \
  do {                                                                                \
    long long _a = (long long)(x);                                                    \
    long long _b = (long long)(y);                                                    \
    if (!(_a op _b)) {                                                                \
      __android_log_assert(#x " " #op " " #y, LOG_TAG, "CHECK_" #suffix "( " #x "," #y ") failed: %lld vs. %lld", _a, _b); \
    }                                                                                 \
  } while (0)

#define CHECK_EQ(x, y) MAKE_COMPARISON(EQ, ==, x, y)
#define CHECK_NE(x, y) MAKE_COMPARISON(NE, !=, x, y)
#define CHECK_LE(x, y) MAKE_COMPARISON(LE, <=, x, y)
#define CHECK_LT(x, y) MAKE_COMPARISON(LT, <, x, y)
#define CHECK_GE(x, y) MAKE_COMPARISON(GE, >=, x, y)
#define CHECK_GT(x, y) MAKE_COMPARISON(GT, >, x, y)

// Marks code that must be unreachable. It aborts every time, with a fixed message.
#define TRESPASS() __android_log_assert("should not be here", LOG_TAG, "%s", "Should not be here.")

#endif
