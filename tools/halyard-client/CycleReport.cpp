/*
 * Rebuilds, per library name, what one update cycle did by matching the module's log texts one at
 * a time against known phrases. Feed keeps a current name, which is the last one a "recv <name>
 * file check update request" line took up, and attributes later lines to that name's NameOutcome.
 * It sets flags roughly in step order: check sent, reply seen, check answered, download sent,
 * digest, unzip, recorded. Fail and Finish close a name, and once finished is set, later lines for
 * it are ignored. Settled and CloseOpen close whatever is still open, and Describe and Failed turn
 * an outcome into printed lines and a verdict.
 */
#include "CycleReport.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "CodeWords.h"
#include "UpdaterCodes.h"

namespace {

// compare clamps the length to the string, so a string shorter than the prefix compares unequal
// instead of throwing; position 0 is always valid.
bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, strlen(prefix), prefix) == 0;
}

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The size test must come first: for a shorter string, s.size() - n would wrap around to a huge
// position.
bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The string value of "key" in a reply's JSON text, as far as a plain
// search can tell ("" when absent or not a string).
std::string JsonString(const std::string& text, const char* key) {
  // Takes the first occurrence of the quoted key anywhere in the text and skips spaces, tabs and
  // colons after it; the value ends at the next quote character. Example: {"ret":0,
  // "c_so_update_ver": "2.1"} gives "2.1" for c_so_update_ver.
  std::string quoted = std::string("\"") + key + "\"";
  size_t at = text.find(quoted);
  if (at == std::string::npos) return "";
  at = text.find_first_not_of(" \t:", at + quoted.size());
  if (at == std::string::npos || text[at] != '"') return "";
  size_t end = text.find('"', at + 1);
  if (end == std::string::npos) return "";
  return text.substr(at + 1, end - at - 1);
}

// The integer value of "key", or `fallback` when there is none.
long JsonInt(const std::string& text, const char* key, long fallback) {
  // strtol skips leading whitespace and takes a sign, so "ret": -1 gives -1; a quoted value such
  // as "ret":"x" leaves end at start and gives the fallback.
  std::string quoted = std::string("\"") + key + "\"";
  size_t at = text.find(quoted);
  if (at == std::string::npos) return fallback;
  at = text.find_first_not_of(" \t:", at + quoted.size());
  if (at == std::string::npos) return fallback;
  const char* start = text.c_str() + at;
  char* end = nullptr;
  long v = strtol(start, &end, 10);
  return end == start ? fallback : v;
}

// The number after "name:" in the lower-cased header text, or -1.
long HeaderNumber(const std::string& header, const char* name) {
  // Callers pass the name with its leading newline and colon ("\ncontent-length:"), so it matches
  // only at a header line start; strtol skips the space after the colon, so "content-length: 1024"
  // gives 1024. Negative values become -1, which keeps -1 as the "not announced" mark Describe
  // tests with >= 0.
  size_t at = header.find(name);
  if (at == std::string::npos) return -1;
  const char* start = header.c_str() + at + strlen(name);
  char* end = nullptr;
  long v = strtol(start, &end, 10);
  return (end == start || v < 0) ? -1 : v;
}

// 2xx plus 301 and 302 count as good; 304 or 404, for example, do not.
bool IsGoodStatus(int status) {
  return (status >= 200 && status <= 299) || status == 301 || status == 302;
}

// The format attribute lets the compiler check each call's arguments against its printf format.
std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The output is cut to 511 characters; vsnprintf always terminates the buffer, so the returned
// string is bounded even when truncated.
std::string Printf(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

}  // namespace

// Returns a pointer into names_; push_back may reallocate, so pointers from earlier Add or Find
// calls are only usable until the next Add. main adds every name before the module starts, so
// later pointers stay put.
NameOutcome* CycleReport::Add(const std::string& name, const std::string& version) {
  names_.push_back(NameOutcome());
  names_.back().name = name;
  names_.back().version = version;
  return &names_.back();
}

// Linear search returning the first match, or null for a name never added; that null is how lines
// before any take-up, or for names the app did not list, get dropped.
NameOutcome* CycleReport::Find(const std::string& name) {
  for (NameOutcome& n : names_) {
    if (n.name == name) return &n;
  }
  return nullptr;
}

void CycleReport::Finish(NameOutcome* n) { n->finished = true; }

// Acts only on the current name; a name already finished keeps its first code and failure, so the
// earliest reason wins. Code 0 means the module's code is unknown.
void CycleReport::Fail(int code, const std::string& words) {
  NameOutcome* n = Find(currentName_);
  if (n == nullptr || n->finished) return;
  n->code = code;
  n->failure = words;
  Finish(n);
}

bool CycleReport::Feed(const std::string& text, double now) {
  // Lines of the file list, before any name is taken up.
  if (text == "set file list event") {
    // Remembered for the "not checked" wording below and for ListInWords.
    listArrived_ = true;
    return false;
  }
  if (StartsWith(text, "no file list") || StartsWith(text, "file list request")) {
    // Keeps only the first failing list line; the completion line shares the "file list request"
    // prefix but means success, so it is excluded.
    if (text != "file list request complate" && listFailure_.empty()) listFailure_ = text;
    return false;
  }
  // Before any name is current, this status belongs to the file-list request; afterwards the same
  // text is a check or download status and is handled further down.
  if (currentName_.empty() && StartsWith(text, "find http result ")) {
    listStatus_ = atoi(text.c_str() + strlen("find http result "));
    return false;
  }
  const char kTaken[] = " file check update request";
  // Example: "recv libfoo.so file check update request" makes "libfoo.so" current (five characters
  // of "recv " cut from the front, kTaken from the back).
  if (StartsWith(text, "recv ") && EndsWith(text, kTaken)) {
    NameOutcome* previous = Find(currentName_);
    // A name still open when the next is taken up gets a generic failure; its code can still
    // arrive through NoteHandlerCode, which looks at previousName_.
    if (previous != nullptr && !previous->finished) {
      previous->failure = "given up without a log line saying why (see the codes reported)";
      Finish(previous);
    }
    // One step of history, so a late handler code can reach the name before the current one.
    previousName_ = currentName_;
    currentName_ = text.substr(5, text.size() - 5 - strlen(kTaken));
    NameOutcome* n = Find(currentName_);
    // A name the app did not list still becomes current, so its lines fall through to the null
    // check below and are ignored.
    if (n != nullptr) {
      n->started = true;
      n->lastEvent = now;
    }
    // True only here; main uses it to print "checking <name>".
    return true;
  }
  // Noted whatever name is current, and without returning; the leading newline keeps this line out
  // of the "recv " branches below.
  if (StartsWith(text, "\nrecv http:HTTP/1.0 ")) oldHttp_ = true;
  const char kHandlerCode[] = "handle net event error ";
  if (StartsWith(text, kHandlerCode)) {
    // Handled before the current-name test because the code may belong to the previous name.
    NoteHandlerCode(atoi(text.c_str() + strlen(kHandlerCode)));
    return false;
  }
  // Lines for an unknown or finished name change nothing; each line for an open name refreshes
  // lastEvent, which restarts the settle wait in Settled.
  NameOutcome* n = Find(currentName_);
  if (n == nullptr || n->finished) return false;
  n->lastEvent = now;

  if (text == "wait file request") {
    // The thread is back at its queue: a name it took up without sending a
    // check was not offered.
    if (!n->checkSent) {
      n->notOffered = true;
      n->failure = listArrived_ ? "not in the server's file list: not checked"
                                : "no file list from the server: not checked";
      Finish(n);
    }
  } else if (StartsWith(text, "requesName:")) {
    // Marks the check request, which the reply branch further down requires before it reads a
    // body.
    n->checkSent = true;
  } else if (StartsWith(text, "update file GET ")) {
    // A GET before the check was answered is not counted, so downloadSent marks only the request
    // that follows an answered check.
    if (n->checkAnswered) n->downloadSent = true;
  } else if (StartsWith(text, "find http result ")) {
    // The status goes to the download when one was sent, otherwise to the check.
    int status = atoi(text.c_str() + strlen("find http result "));
    n->replySeen = true;
    if (n->downloadSent) {
      n->downloadStatus = status;
    } else {
      n->checkStatus = status;
    }
    // The code passed is the status itself; for example, a 404 on the check fails the name with
    // code 404 and "the server answered the check with HTTP 404".
    if (!IsGoodStatus(status)) {
      Fail(status, Printf("the server answered the %s with HTTP %d",
                          n->downloadSent ? "download" : "check", status));
    }
  } else if (StartsWith(text, "\nhttp protocol:")) {
    // Only the download's header is read; a header without content-length sets -1, which Describe
    // prints as chunked.
    if (n->downloadSent) n->downloadBytes = HeaderNumber(text, "\ncontent-length:");
  } else if (StartsWith(text, "recv data ")) {
    // The engine's socket lines ("recv data length N", "recv data error").
  } else if (StartsWith(text, "recv ") && n->checkSent && !n->checkAnswered) {
    // The "recv data " branch just above must stay ahead of this one, or socket lines would be
    // read as the check reply body.
    size_t tag = text.find("RBOutputJson");
    if (tag == std::string::npos) {
      // Returns with checkAnswered still false, so no later line is taken as the body.
      Fail(kUpdNotJson, "the check reply holds no RBOutputJson={...}");
      return false;
    }
    // Searching from the tag keeps keys that appear earlier in the line from matching.
    std::string json = text.substr(tag);
    n->checkAnswered = true;
    n->offered = JsonString(json, "c_so_update_ver");
    // A missing ret reads as 0 and counts as an offer. Only -1 finishes the name as current; any
    // other value leaves it open for a download, or for Settled to close after
    // kOfferSettleSeconds.
    long ret = JsonInt(json, "ret", 0);
    if (ret == -1) {
      n->current = true;
      Finish(n);
    }
  } else if (StartsWith(text, "file update success:")) {
    n->digest = 1;
  } else if (StartsWith(text, "md5 mismatch ")) {
    n->digest = -1;
    Fail(kUpdDigestMismatch, "the downloaded file's MD5 differs from the announced one; removed");
  } else if (StartsWith(text, "unzipfile,ret=")) {
    // 0 means the first entry was unpacked and kUnzipNotArchive means a plain file was kept; any
    // other value fails the name with that value as its code.
    n->unzip = atoi(text.c_str() + strlen("unzipfile,ret="));
    if (n->unzip != 0 && n->unzip != kUnzipNotArchive) {
      Fail(n->unzip, "the zip archive could not be unpacked; removed");
    }
  } else if (StartsWith(text, "file ") && EndsWith(text, " update over")) {
    // The success end of a name: verified and waiting to be swapped in.
    n->recorded = true;
    Finish(n);
  } else if (StartsWith(text, "request ") && Has(text, "closed before its reply, file given up")) {
    Fail(NET_ERR_RECV, Printf("the %s's connection was refused or closed before the whole reply",
                              n->downloadSent ? "download" : "check"));
  } else if (text == "file check stalled, moving on") {
    // Code 0, so Describe prints no code line for it.
    Fail(0, "the server stayed silent for 30 s; given up");
  } else if (StartsWith(text, "refuse file name ")) {
    // substr(17) drops "refuse file name " and keeps the name the server gave.
    Fail(kUpdUnsafeFileName, "the server named an unsafe file: " + text.substr(17));
  } else if (StartsWith(text, "refuse download of ")) {
    Fail(kUpdNameNotRecorded, "the reply names a file the app did not report");
  } else if (StartsWith(text, "refuse url") || StartsWith(text, "refuse request")) {
    Fail(NET_ERR_ARGUMENT, "a URL from the server holds a space or control character");
  } else if (Has(text, "redirected more than")) {
    Fail(kUpdTooManyRedirects, "redirected more than 5 times");
  } else if (Has(text, "given up") && StartsWith(text, "download ")) {
    Fail(NET_ERR_REPLY_TOO_LARGE, "the download is longer than the module takes");
  } else if (StartsWith(text, "reply of ") && Has(text, "too large")) {
    Fail(NET_ERR_REPLY_TOO_LARGE, "the reply is larger than the module takes");
  } else if (StartsWith(text, "file reply of ")) {
    Fail(NET_ERR_NO_VALUE, "the download reply has neither a content-length nor chunked coding");
  } else if (StartsWith(text, "chunked reply of ")) {
    Fail(0, "the reply's chunked framing is broken");
  } else if (StartsWith(text, "dns lookup of ")) {
    // substr(4) drops "dns " and keeps "lookup of ..." as the reason.
    Fail(NET_ERR_NAME_UNKNOWN, text.substr(4));
  } else if (StartsWith(text, "http reply refused: ")) {
    Fail(0, text);
  } else if (StartsWith(text, "file not exist ")) {
    Fail(kUpdFileMissing, "the downloaded file went missing");
  }
  // Unmatched lines only refreshed lastEvent.
  return false;
}

// The handler thread logs the code a reply step answered right after the
// step, before it reads anything else; the update thread may have taken up
// the next name meanwhile, but that name has seen no reply yet.
void CycleReport::NoteHandlerCode(int code) {
  // If the current name has not read a reply yet, the code belongs to the previous name. Example:
  // A's reply fails after the update thread took up B; B.replySeen is false, so A gets the code.
  // An unknown current name drops the code.
  NameOutcome* n = Find(currentName_);
  if (n != nullptr && !n->replySeen) n = Find(previousName_);
  if (n == nullptr) return;
  // Closes the name if it is still open.
  if (!n->finished) {
    n->failure = "the reply step failed";
    Finish(n);
  }
  // Recorded or current names keep code 0, so they do not show as failing; for other names the
  // handler code replaces any code Fail set earlier, such as an HTTP status.
  if (n->recorded || n->current) return;
  n->code = code;
}

void CycleReport::FeedSwapLine(NameOutcome* n, const std::string& text) {
  // The first two texts set the reason outright, even over an earlier one.
  if (Has(text, "differs from its record")) {
    n->swapWhy = "the waiting file changed on disk since its check; removed, the app's own file is used";
  } else if (StartsWith(text, "file not exist ")) {
    n->swapWhy = CodeInWords(kUpdFileMissing);
  } else if (text == "update local file" && n->swapWhy.empty()) {
    n->swapWhy = CodeInWords(kUpdSwapFailed);
  }
}

// Only queued, open names count. An answered offer with no download after kOfferSettleSeconds of
// silence is closed here: lastEvent 10.0 and now 12.0 give 2.0 >= 2.0, so it closes. With no
// queued names, the cycle settles at once.
bool CycleReport::Settled(double now) {
  bool all = true;
  for (NameOutcome& n : names_) {
    if (!n.queued || n.finished) continue;
    if (n.checkAnswered && !n.downloadSent && now - n.lastEvent >= kOfferSettleSeconds) {
      n.failure = "offered " + n.offered +
                  " but no download was started (a version given up before, an unusable URL, or "
                  "a file that cannot be created: see the codes reported)";
      Finish(&n);
      continue;
    }
    all = false;
  }
  return all;
}

// Example with 60: "no outcome within 60 s (the module never took it up)" for a name never made
// current.
void CycleReport::CloseOpen(int timeoutSeconds) {
  for (NameOutcome& n : names_) {
    if (!n.queued || n.finished) continue;
    n.failure = Printf("no outcome within %d s%s", timeoutSeconds,
                       n.started ? "" : " (the module never took it up)");
    Finish(&n);
  }
}

// An HTTP status wins over the logged failure text; listStatus_ 0 means no status line was seen.
std::string CycleReport::ListInWords() const {
  if (listArrived_) return "received";
  std::string words = "none";
  // Excludes 2xx, 301 and 302, so a redirect that led nowhere falls through to the failure text.
  if (listStatus_ != 0 && !IsGoodStatus(listStatus_)) {
    words += Printf(": the server answered HTTP %d", listStatus_);
  } else if (Has(listFailure_, "closed without a reply")) {
    words += ": the connection was refused or closed before the reply (does the server listen "
             "on that host and port?)";
  } else if (Has(listFailure_, "stalled")) {
    words += ": the server stayed silent for 30 s";
  } else if (!listFailure_.empty()) {
    words += " (" + listFailure_ + ")";
  } else {
    words += ": no reply";
  }
  return words;
}

// A failed swap overrides everything else. An unqueued name fails only when the version report
// answered something other than 0 or kUpdVersionDiffers. A queued name fails unless it is current,
// recorded or not offered.
bool CycleReport::Failed(const NameOutcome& n) {
  if (n.swapTried && !n.swapped) return true;
  if (!n.queued) return n.reportAnswer != 0 && n.reportAnswer != kUpdVersionDiffers;
  return !n.current && !n.recorded && !n.notOffered;
}

// Unqueued and not-offered names return early with their short form. The rest build lines for
// check, download, digest, archive and result, in that order.
std::vector<std::string> CycleReport::Describe(const NameOutcome& n) {
  std::vector<std::string> out;
  out.push_back(Printf("%s, running %s:", n.name.c_str(), n.version.c_str()));
  if (!n.loadAtStart.empty()) {
    out.push_back("  at start:   loads " + n.loadAtStart + " (an earlier update)");
  }
  if (!n.queued) {
    out.push_back("  reported:   not checked this start");
    out.push_back("  code:       " + CodeInWords(n.reportAnswer));
    return out;
  }
  if (n.notOffered) {
    out.push_back("  check:      " + n.failure);
    return out;
  }
  if (n.checkAnswered) {
    if (n.current) {
      out.push_back("  check:      current, nothing newer" +
                    (n.offered.empty() ? std::string() : " (server's version " + n.offered + ")"));
    } else {
      out.push_back("  check:      offered " + (n.offered.empty() ? "(no version)" : n.offered));
    }
  } else if (n.checkSent && n.checkStatus != 0) {
    out.push_back(Printf("  check:      HTTP %d", n.checkStatus));
  }
  if (n.downloadSent) {
    std::string line = "  download:   ";
    // downloadBytes stays -1 when no content-length was read, which prints as chunked.
    if (n.downloadStatus != 0 && (n.downloadStatus < 200 || n.downloadStatus > 299)) {
      line += Printf("refused, HTTP %d", n.downloadStatus);
    } else if (n.downloadBytes >= 0) {
      line += Printf("%ld bytes", n.downloadBytes);
    } else {
      line += "size not announced (chunked)";
    }
    out.push_back(line);
  }
  if (n.digest == 1) out.push_back("  digest:     MD5 matches the announced one");
  if (n.digest == -1) out.push_back("  digest:     MD5 differs from the announced one");
  // unzip starts at -1, so no archive line prints when no unzip line was seen.
  if (n.unzip == 0) out.push_back("  archive:    zip archive, first entry unpacked");
  if (n.unzip == kUnzipNotArchive) out.push_back("  archive:    plain file, kept as downloaded");
  if (n.recorded) {
    if (!n.swapTried) {
      out.push_back("  result:     verified, waits to be swapped in at the app's next start");
    } else if (n.swapped) {
      out.push_back("  result:     swapped in: the next start loads " + n.loadAfter);
    } else {
      // swapTried without swapped and without a swap reason means Lookup failed or answered an
      // empty path.
      out.push_back("  result:     not swapped in: " +
                    (n.swapWhy.empty() ? std::string("the lookup failed") : n.swapWhy));
    }
  } else if (n.current) {
    out.push_back("  result:     up to date, nothing downloaded");
  } else {
    out.push_back("  result:     not updated: " + n.failure);
    // Printed only when a code is known.
    if (n.code != 0) out.push_back("  code:       " + CodeInWords(n.code));
  }
  return out;
}
