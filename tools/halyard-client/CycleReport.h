#ifndef HALYARD_CLIENT_CYCLEREPORT_H
#define HALYARD_CLIENT_CYCLEREPORT_H

#include <string>
#include <vector>

// What happened to one library during an update cycle, pieced together from
// the entry points' answers and the module's log lines.
struct NameOutcome {
  std::string name;
  std::string version;     // the version the app reports it runs
  int reportAnswer = 0;    // SetCurrentAPKFileVersion's code
  bool queued = false;     // the module was asked to check it
  std::string loadAtStart; // path the first lookup answered ("" own file)

  bool started = false;       // the update thread took it up
  bool notOffered = false;    // not in the file list, or no list at all
  bool checkSent = false;
  bool replySeen = false;     // the handler thread read a reply for it
  int checkStatus = 0;        // HTTP status of the check reply
  bool checkAnswered = false; // a check reply was read
  bool current = false;       // the reply says there is nothing newer
  std::string offered;        // "c_so_update_ver" of the reply
  bool downloadSent = false;
  int downloadStatus = 0;
  long downloadBytes = -1;    // the download reply's content-length
  int digest = 0;             // 0 not checked, 1 matches, -1 differs
  int unzip = -1;             // unzipfile,ret=
  bool recorded = false;      // verified and waiting to be swapped in
  int code = 0;               // the module's code for a failure, 0 unknown
  std::string failure;        // what went wrong, in words
  bool finished = false;
  double lastEvent = 0;       // seconds, for the offer-without-download wait

  // The next start (only when something was recorded).
  bool swapTried = false;
  bool swapped = false;
  std::string loadAfter;      // path answered by the lookup
  std::string swapWhy;        // why not, in words
};

class CycleReport {
 public:
  // Seconds after an offer without a download request before the name is
  // taken as settled (the request follows the reply at once when it comes).
  static constexpr double kOfferSettleSeconds = 2.0;

  NameOutcome* Add(const std::string& name, const std::string& version);
  NameOutcome* Find(const std::string& name);
  std::vector<NameOutcome>& names() { return names_; }
  const std::vector<NameOutcome>& names() const { return names_; }

  // One module log line (unescaped text) seen at time `now`. True when the
  // update thread took up a name with it (currentName()).
  bool Feed(const std::string& text, double now);
  const std::string& currentName() const { return currentName_; }
  // A swap-time line of the next start, for the name being looked up.
  void FeedSwapLine(NameOutcome* n, const std::string& text);
  // Every queued name has an outcome (settling offers that led nowhere).
  bool Settled(double now);
  // Names still open get "no outcome within N s".
  void CloseOpen(int timeoutSeconds);

  bool listArrived() const { return listArrived_; }
  // "received", or "none: " and why.
  std::string ListInWords() const;
  // The server answered with an HTTP/1.0 status line, which the module
  // does not read (it waits for the close and gives the reply up).
  bool oldHttp() const { return oldHttp_; }

  // The lines printed for one name.
  static std::vector<std::string> Describe(const NameOutcome& n);
  // checked: got a check reply; failed: checked or queued but ended badly.
  static bool Checked(const NameOutcome& n) { return n.checkAnswered; }
  static bool Failed(const NameOutcome& n);

 private:
  void Fail(int code, const std::string& words);
  void Finish(NameOutcome* n);
  void NoteHandlerCode(int code);

  std::vector<NameOutcome> names_;
  std::string currentName_;
  std::string previousName_;
  bool listArrived_ = false;
  std::string listFailure_;
  int listStatus_ = 0;
  bool oldHttp_ = false;
};

#endif
