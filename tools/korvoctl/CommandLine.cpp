/*
 * Turns korvoctl's argv into an Options record: the request text to send, the reply prefix to wait
 * for, and any note, follow-up or listening. ParseCommandLine runs ParseOptions, which sorts
 * option words from the command words, then ParseCommand, which fills the record from the command
 * word. --wait is applied last and turns any other command into a listening one. Each parser
 * reports the first problem through error and returns false, leaving Options partly filled.
 */
#include "CommandLine.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "ParamHelp.h"

// The help text; its defaults and ranges must match the checks below, such as port 1-65535,
// timeout 1-600000 and wait 1-86400.
const char kUsage[] =
    "usage: korvoctl [options] <command> [arguments]\n"
    "\n"
    "Talks to the calibration command service of the sensor daemon korvod over UDP.\n"
    "The service runs while word 2 of the magnetometer control block is non-zero.\n"
    "\n"
    "options:\n"
    "  -H, --host ADDR      service address (default 127.0.0.1; the service only\n"
    "                       listens on the handset's loopback interface)\n"
    "  -p, --port N         service port (default 62823)\n"
    "  -t, --timeout MS     how long to wait for a reply (default 2000)\n"
    "  -w, --wait SECONDS   after the reply keep printing reports for SECONDS\n"
    "                       (calibration results and progress)\n"
    "  -r, --raw            print the replies only, without descriptions\n"
    "  -h, --help           this text\n"
    "\n"
    "commands:\n"
    "  get ID               read tuning parameter ID (0-32)\n"
    "  set ID VALUE         write tuning parameter ID; VALUE one integer (25) or one\n"
    "                       decimal with a '.' (0.35, 1.5e3), finite, within the\n"
    "                       parameter's range\n"
    "  help params          the parameters 0-32: name, unit, default and range\n"
    "  cal-accel [TYPE]     accelerometer calibration: 0 one-shot measured by the\n"
    "                       platform (default), 1 multi-position run of the library\n"
    "                       (its result arrives later as a report; use --wait)\n"
    "  cal-mag METHOD       magnetometer calibration method: 2 min/max, 3 ellipsoid fit\n"
    "  show-accel [stored]  accelerometer calibration: the corrections the driver\n"
    "                       applies (the stored ones), or only the stored ones\n"
    "  show-mag [stored]    magnetometer calibration in use, or the stored one\n"
    "  clear accel|mag      invalidate a stored calibration (accel also resets the\n"
    "                       driver and NVRAM calibration)\n"
    "  listen [SECONDS]     print status, calibration and progress reports\n"
    "                       (default: until interrupted)\n"
    "  record [--seconds N] FILE\n"
    "                       write the status, calibration and progress reports to\n"
    "                       FILE as CSV for tools/korvoplot (default: until\n"
    "                       interrupted)\n"
    "  send TEXT            send TEXT as one request, print what comes back\n"
    "  quit                 ask the service to stop; korvod refuses it (only control\n"
    "                       word 2 stops the service), so this shows that refusal\n"
    "\n"
    "exit status: 0 reply received, 1 request refused or failed, 2 no answer or bad usage\n";

namespace {

// The whole text must be a base-10 number in [low, high]: errno is cleared so ERANGE shows, and
// "12x" is refused; strtol takes a leading sign and spaces, so "+5" passes. The empty test matters
// because strtol on "" leaves end at the terminator.
bool ParseNumber(const std::string& text, long low, long high, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// Lets callers set the message and return false in one statement.
bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// "record [--seconds N] FILE", the options in either order.
bool ParseRecord(const std::vector<std::string>& args, Options* o, std::string* error) {
  const char kUse[] = "record takes [--seconds N] and a file name";
  // Starts at 1 to skip the word "record"; --seconds consumes the word after it.
  for (size_t i = 1; i < args.size(); i++) {
    long n = 0;
    if (args[i] == "--seconds" || args[i] == "-s") {
      if (i + 1 >= args.size() || !ParseNumber(args[i + 1], 1, 86400, &n)) {
        return Fail(error, "record: --seconds needs a number of seconds (1-86400)");
      }
      o->record_seconds = static_cast<int>(n);
      i++;
    } else if (args[i].empty() || !o->record_path.empty() ||
               (args[i].size() > 1 && args[i][0] == '-')) {
      return Fail(error, kUse);
    } else {
      o->record_path = args[i];
    }
  }
  if (o->record_path.empty()) return Fail(error, kUse);
  // The reply to this request is the first row: the calibration in use.
  o->request = "calGet,2";
  o->expect = "calGetResp,2,";
  return true;
}

// The options, up to the first word that is not one; the words from there
// on go to `args`. Stops early (true) at --help.
bool ParseOptions(int argc, char** argv, Options* o, std::vector<std::string>* args,
                  int* wait_seconds, std::string* error) {
  // Known options are recognised anywhere in argv, even after the command. Unknown dash words are
  // errors only before the first command word.
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Consumes the following word as the value; the error names the long form, whichever form was
    // typed.
    auto next = [&](const char* name, std::string* out) {
      if (i + 1 >= argc) return Fail(error, std::string(name) + " needs a value");
      *out = argv[++i];
      return true;
    };
    std::string v;
    long n = 0;
    if (a == "-h" || a == "--help") {
      o->help = true;
      // Returns at once, so later words, even bad ones, are never checked.
      return true;
    } else if (a == "-r" || a == "--raw") {
      o->raw = true;
    } else if (a == "-H" || a == "--host") {
      if (!next("--host", &o->host)) return false;
    } else if (a == "-p" || a == "--port") {
      if (!next("--port", &v)) return false;
      if (!ParseNumber(v, 1, 65535, &n)) return Fail(error, "bad port: " + v);
      o->port = static_cast<int>(n);
    } else if (a == "-t" || a == "--timeout") {
      if (!next("--timeout", &v)) return false;
      if (!ParseNumber(v, 1, 600000, &n)) return Fail(error, "bad timeout: " + v);
      o->timeout_ms = static_cast<int>(n);
    } else if (a == "-w" || a == "--wait") {
      if (!next("--wait", &v)) return false;
      if (!ParseNumber(v, 1, 86400, &n)) return Fail(error, "bad wait: " + v);
      *wait_seconds = static_cast<int>(n);
    } else if (a.size() > 1 && a[0] == '-' && args->empty()) {
      return Fail(error, "unknown option " + a);
    } else {
      args->push_back(a);
    }
  }
  return true;
}

// The command args[0] with its arguments: the request and the reply to wait for.
bool ParseCommand(const std::vector<std::string>& args, Options* o, std::string* error) {
  if (args.empty()) return Fail(error, "no command given");
  const std::string& cmd = args[0];
  const size_t count = args.size() - 1;
  long id = 0;
  if (cmd == "get") {
    // Any int is accepted as the id here, which keeps the static_cast<int> for CheckSetValue
    // exact.
    if (count != 1 || !ParseNumber(args[1], -2147483647L - 1, 2147483647L, &id)) {
      return Fail(error, "get needs one parameter id");
    }
    // The id is sent as typed, so "get 07" sends "get,07".
    o->request = "get," + args[1];
    o->expect = "getResp,";
  } else if (cmd == "set") {
    if (count != 2 || !ParseNumber(args[1], -2147483647L - 1, 2147483647L, &id)) {
      return Fail(error, "set needs a parameter id and a number");
    }
    // CheckSetValue answers an empty string when the value passes, otherwise the message.
    std::string wrong = CheckSetValue(static_cast<int>(id), args[2]);
    if (!wrong.empty()) return Fail(error, wrong);
    o->request = "set," + args[1] + "," + args[2];
    o->expect = "setResp,";
  } else if (cmd == "cal-accel") {
    // With no type given, "0" is used, so the request is "cal,0,0".
    std::string type = count >= 1 ? args[1] : "0";
    if (count > 1 || !ParseNumber(type, 0, 1, &id)) return Fail(error, "cal-accel takes type 0 or 1");
    o->request = "cal,0," + type;
    o->expect = "calResp,";
  } else if (cmd == "cal-mag") {
    if (count != 1 || !ParseNumber(args[1], 2, 3, &id)) {
      return Fail(error, "cal-mag needs method 2 (min/max) or 3 (ellipsoid fit)");
    }
    o->request = "cal,2," + args[1];
    o->expect = "calResp,";
  } else if (cmd == "show-accel" || cmd == "show-mag") {
    bool stored = count == 1 && args[1] == "stored";
    if (count > 1 || (count == 1 && !stored)) return Fail(error, cmd + " takes only \"stored\"");
    // show-accel gives selector 0 and its stored form 1; show-mag gives 2 and its stored form 3.
    // Example: "show-mag stored" sends "calGet,3" and waits for "calGetResp,3,".
    int selector = (cmd == "show-accel" ? 0 : 2) + (stored ? 1 : 0);
    o->request = "calGet," + std::to_string(selector);
    o->expect = "calGetResp," + std::to_string(selector) + ",";
    // The service's in-use accelerometer reading is relative to what the
    // driver applies, so always zero; the stored corrections are the ones
    // the driver applies.
    if (selector == 0) {
      o->note =
          "  the service answers offsets relative to the calibration the driver applies,\n"
          "  so this always reads 0; the driver applies the stored corrections:";
      o->note_replaces_description = true;
      o->follow_up = "calGet,1";
      o->follow_up_expect = "calGetResp,1,";
    }
  } else if (cmd == "clear") {
    if (count != 1 || (args[1] != "accel" && args[1] != "mag")) {
      return Fail(error, "clear needs accel or mag");
    }
    // accel sends "nvmClear,1"; mag sends "nvmClear,3".
    o->request = args[1] == "accel" ? "nvmClear,1" : "nvmClear,3";
    o->expect = "nvmClearResp,";
  } else if (cmd == "listen") {
    if (count > 1 || (count == 1 && !ParseNumber(args[1], 1, 86400, &id))) {
      return Fail(error, "listen takes a number of seconds");
    }
    // Any request makes this tool the service's client; "get,0" also shows
    // that the service answers.
    o->request = "get,0";
    o->expect = "getResp,";
    o->listen = true;
    // 0 means listening until interrupted.
    o->listen_seconds = count == 1 ? static_cast<int>(id) : 0;
  } else if (cmd == "record") {
    if (!ParseRecord(args, o, error)) return false;
  } else if (cmd == "send") {
    if (count != 1) return Fail(error, "send needs the request text as one argument");
    // expect stays as it was, empty unless set elsewhere, and the text is sent exactly as given.
    o->request = args[1];
  } else if (cmd == "quit") {
    if (count != 0) return Fail(error, "quit takes no arguments");
    o->request = "quit";
    // The refusal comes back as an "error," reply, so that is the reply waited for.
    o->expect = "error,";
    o->note =
        "  (korvod does not stop its command service on request: the service runs while\n"
        "   word 2 of the magnetometer driver's control block asks for it)";
  } else if (cmd == "help") {
    if (count != 1 || args[1] != "params") return Fail(error, "help takes \"params\"");
    // Sets help_params and leaves request as it was.
    o->help_params = true;
  } else {
    return Fail(error, "unknown command: " + cmd);
  }
  return true;
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, Options* o, std::string* error) {
  std::vector<std::string> args;
  int wait_seconds = 0;
  if (!ParseOptions(argc, argv, o, &args, &wait_seconds, error)) return false;
  if (o->help) return true;
  if (!ParseCommand(args, o, error)) return false;
  // --wait applies only when the command does not already listen, so "listen 5 --wait 9" keeps 5
  // seconds.
  if (wait_seconds > 0 && !o->listen) {
    o->listen = true;
    o->listen_seconds = wait_seconds;
  }
  return true;
}
