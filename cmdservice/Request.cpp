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

bool ParseSetValue(const char* token, float* value) {
  float v;
  if (strchr(token, '.') != nullptr) {
    double d = strtod(token, nullptr);
    // Doubles beyond float range would become infinities.
    if (!isfinite(d) || fabs(d) > 3.4028234663852886e38) return false;
    v = static_cast<float>(d);
  } else {
    v = static_cast<float>(ParseIntArgument(token));
  }
  if (!isfinite(v)) return false;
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
    // A value that is not a finite float would poison the library's
    // calibration arithmetic; it is refused like a missing one.
    if (s.code == kRequestSet && !ParseSetValue(tokens[2], &request->value)) {
      *error = s.missing;
      return kParseError;
    }
    return kParseRequest;
  }
  *error = kTextInvalidCommand;
  return kParseError;
}
