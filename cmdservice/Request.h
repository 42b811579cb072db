#ifndef CMDSERVICE_REQUEST_H
#define CMDSERVICE_REQUEST_H

// One request datagram split into a command and its arguments.

// Largest request the service accepts, in bytes.
constexpr int kMaxRequestBytes = 1024;

// Request codes as dispatched by processRequest().
enum RequestCode {
  kRequestNone = 0,
  kRequestGet = 4,
  kRequestSet = 6,
  kRequestCal = 8,
  kRequestCalGet = 11,
  kRequestNvmClear = 13,
};

struct Request {
  int code = kRequestNone;
  int arg0 = 0;       // get/set: parameter id; cal: sensor; calGet/nvmClear: selector
  int arg1 = 0;       // cal: type
  float value = 0.f;  // set: value
};

enum ParseOutcome {
  kParseRequest,  // `request` holds a command to dispatch
  kParseQuit,     // "quit": only the service's own stop uses it (see HandleMessage)
  kParseError,    // `error` holds the text of the error reply
};

// Splits `text` (zero-terminated, at most kMaxRequestBytes characters are
// looked at) at commas and newlines and checks the command and its argument
// count. Never fails on any byte content.
ParseOutcome ParseRequest(const char* text, Request* request, const char** error);

// Integer argument as atoi reads it: leading whitespace, an optional sign,
// digits up to the first non-digit, 0 without digits; clamped to int range.
int ParseIntArgument(const char* token);

// The "set" value: one whole number token, blanks (space, tab, CR) allowed
// around it. Without a '.' it is an integer, [+-]digits, within int range,
// read like atoi and converted to float. With a '.' it is a decimal,
// [+-]digits.digits with digits on at least one side of the point and an
// optional exponent e[+-]digits, read with strtod and narrowed to float.
// False for anything else (nan, inf, 0x10, 1e5, abc, 25abc, "."), for a
// decimal beyond float range and for a non-zero one that narrows to 0.
bool ParseSetValue(const char* token, float* value);

#endif  // CMDSERVICE_REQUEST_H
