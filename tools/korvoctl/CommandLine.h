#ifndef TOOLS_KORVOCTL_COMMANDLINE_H
#define TOOLS_KORVOCTL_COMMANDLINE_H

// korvoctl's command line: options and the technician's commands, turned
// into the request to send and the reply to wait for.

#include <string>

extern const char kUsage[];

struct Options {
  std::string host = "127.0.0.1";
  int port = 62823;
  int timeout_ms = 2000;
  bool raw = false;     // print replies only, without descriptions
  bool help = false;

  std::string request;  // text to send; empty for "listen"
  // Prefix of the reply that ends the command; empty: the first datagram.
  std::string expect;
  // A second request sent after the reply (show-accel: the stored
  // corrections), printed after `note`.
  std::string note;
  bool note_replaces_description = false;  // for the reply to `expect`
  std::string follow_up;
  std::string follow_up_expect;
  bool help_params = false;  // "help params": print the parameter table
  bool listen = false;      // keep printing reports
  int listen_seconds = 0;   // 0: until interrupted (listen) / not at all
  std::string record_path;  // "record": the CSV file to write
  int record_seconds = 0;   // 0: until interrupted
};

// Fills `options` from argv; false with a message in `error` on bad usage.
bool ParseCommandLine(int argc, char** argv, Options* options, std::string* error);

#endif  // TOOLS_KORVOCTL_COMMANDLINE_H
