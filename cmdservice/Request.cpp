#include "Request.h"

#include <ctype.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char kTextParsingError[] = "parsing error";
const char kTextInvalidCommand[] = "invalid command";

constexpr int kMaxTokens = 3;  // command and up to two arguments; more are ignored

bool IsDelimiter(char c) { return c == ',' || c == '\n'; }

// Splits `buffer` in place; returns the number of tokens stored (<= kMaxTokens).
int Tokenize(char* buffer, char* tokens[kMaxTokens]) {
  int count = 0;
  char* p = buffer;
  while (*p != '\0' && count < kMaxTokens) {
    while (IsDelimiter(*p)) p++;
    if (*p == '\0') break;
    tokens[count++] = p;
    while (*p != '\0' && !IsDelimiter(*p)) p++;
    if (*p != '\0') *p++ = '\0';
  }
  return count;
}

}  // namespace

int ParseIntArgument(const char* token) {
  const char* p = token;
  while (isspace(static_cast<unsigned char>(*p))) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long long magnitude = 0;
  while (*p >= '0' && *p <= '9') {
    if (magnitude <= static_cast<long long>(INT_MAX) + 1) magnitude = magnitude * 10 + (*p - '0');
    p++;
  }
  if (negative) return magnitude > static_cast<long long>(INT_MAX) + 1 ? INT_MIN : static_cast<int>(-magnitude);
  return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits at `p`; `*nonzero` is set when one of them is
// not 0.
size_t Digits(const char* p, bool* nonzero = nullptr) {
  size_t n = 0;
  for (; IsDigit(p[n]); n++) {
    if (nonzero != nullptr && p[n] != '0') *nonzero = true;
  }
  return n;
}

}  // namespace

bool ParseSetValue(const char* token, float* value) {
  const char* p = token;
  while (IsBlank(*p)) p++;
  const char* number = p;
  if (*p == '+' || *p == '-') p++;
  bool nonzero = false;
  const size_t whole = Digits(p, &nonzero);
  p += whole;
  const bool decimal = *p == '.';
  float v;
  if (decimal) {
    p++;
    const size_t fraction = Digits(p, &nonzero);
    p += fraction;
    if (whole + fraction == 0) return false;  // "." or "-." is no number
    if (*p == 'e' || *p == 'E') {
      const char* q = p + 1;
      if (*q == '+' || *q == '-') q++;
      const size_t exponent = Digits(q);
      if (exponent == 0) return false;
      p = q + exponent;
    }
    while (IsBlank(*p)) p++;
    if (*p != '\0') return false;
    // The grammar above is a subset of what strtod reads, so it reads all of it.
    const double d = strtod(number, nullptr);
    // Doubles beyond float range would become infinities, tiny ones zero.
    if (!isfinite(d) || fabs(d) > 3.4028234663852886e38) return false;
    v = static_cast<float>(d);
    if (nonzero && v == 0) return false;
  } else {
    while (IsBlank(*p)) p++;
    if (whole == 0 || *p != '\0') return false;
    // Beyond int range atoi's reading would be clamped: another number.
    long long magnitude = 0;
    for (const char* q = number + (*number == '+' || *number == '-'); IsDigit(*q); q++) {
      magnitude = magnitude * 10 + (*q - '0');
      if (magnitude > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (*number != '-' && magnitude > INT_MAX) return false;
    v = static_cast<float>(ParseIntArgument(number));
  }
  *value = v;
  return true;
}

ParseOutcome ParseRequest(const char* text, Request* request, const char** error) {
  char buffer[kMaxRequestBytes + 1];
  size_t length = strnlen(text, kMaxRequestBytes);
  memcpy(buffer, text, length);
  buffer[length] = '\0';

  char* tokens[kMaxTokens];
  int count = Tokenize(buffer, tokens);
  *request = Request();
  if (count == 0) {
    *error = kTextParsingError;
    return kParseError;
  }
  const char* command = tokens[0];
  if (strcmp(command, "quit") == 0) return kParseQuit;

  struct Syntax {
    const char* name;
    RequestCode code;
    int arguments;
    const char* missing;
  };
  static const Syntax kSyntax[] = {
      {"get", kRequestGet, 1, "invalid get command"},
      {"set", kRequestSet, 2, "invalid set command"},
      {"cal", kRequestCal, 2, "invalid cal command"},
      {"calGet", kRequestCalGet, 1, "invalid get cal command"},
      {"nvmClear", kRequestNvmClear, 1, "invalid NVM clear command"},
  };
  for (const Syntax& s : kSyntax) {
    if (strcmp(command, s.name) != 0) continue;
    if (count - 1 < s.arguments) {
      *error = s.missing;
      return kParseError;
    }
    request->code = s.code;
    request->arg0 = ParseIntArgument(tokens[1]);
    if (s.code == kRequestCal) request->arg1 = ParseIntArgument(tokens[2]);
    // A value that is not one whole finite number would store something
    // else than was meant (0 for "abc", 1 for "1e5"); it is refused like a
    // missing one. See ParseSetValue.
    if (s.code == kRequestSet && !ParseSetValue(tokens[2], &request->value)) {
      *error = s.missing;
      return kParseError;
    }
    return kParseRequest;
  }
  *error = kTextInvalidCommand;
  return kParseError;
}
