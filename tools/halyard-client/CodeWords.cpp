/*
 * Turns libhalyard's result codes into "code (words)" strings for the client's report. CodeInWords
 * scans kCodeWords in order and uses the first entry whose code matches. If none matches, a code
 * from 100 to 599 is worded as an HTTP status the module passed on, and any other code is called
 * unknown. The code constants come from UpdaterCodes.h; if two of them shared a value, the earlier
 * entry would win.
 */
#include "CodeWords.h"

#include <stdio.h>

#include "UpdaterCodes.h"

namespace {

// One table entry: a module code and the explanation printed in brackets after it.
struct CodeWord {
  int code;
  const char* words;
};

// One line per code the module answers or reports.
const CodeWord kCodeWords[] = {
    {NET_OK, "success"},
    {NET_ERR_ARGUMENT, "an argument is missing, or a URL from the server holds a space or control character"},
    {NET_ERR_NO_MEMORY, "out of memory, or a module object is missing"},
    {NET_ERR_NO_TASK, "a network event came for no known request"},
    {NET_ERR_NO_VALUE, "the reply's HTTP header lacks a value it needs (a download without length or chunked coding)"},
    {NET_ERR_HTTP_STATUS, "the server answered with a status other than 2xx, 301 or 302"},
    {kUpdBadPackageType, "internal: unknown reply kind"},
    {kUpdNoRequestForKey, "a reply came for a request the module no longer has"},
    {kUpdBadTaskType, "internal: unknown request kind"},
    {kUpdWriteFailed, "writing to the working directory failed (disk full?)"},
    {kUpdSeekFailed, "seeking in a download file failed"},
    {kUpdReadFailed, "reading fileDesc.dat failed"},
    {kUpdCreateFailed, "a file cannot be created in the working directory"},
    {kUpdUrlWithoutSlash, "a URL from the server has no path (no \"/\" after the host)"},
    {kUpdBadChunkedBody, "a download was handed over without framing"},
    {kUpdNotJson, "the reply is not JSON (a check reply must hold RBOutputJson={...})"},
    {kUpdJsonWalk, "the reply's JSON has a member of a type the module does not read"},
    {NET_ERR_NAME_UNKNOWN, "a host name does not resolve"},
    {NET_ERR_NOT_CACHED, "internal: host name not cached"},
    {kUpdNameNotRecorded, "the name is not recorded in fileDesc.dat (the app never reported it)"},
    {kUpdBadTag, "fileDesc.dat is not a store file (bad tag); it is set aside and the module starts without it"},
    {kUpdPathWithoutSlash, "a download path without \"/\""},
    {kUpdSwapFailed, "renaming the new file into place failed; it stays pending"},
    {kUpdNoSoName, "the check request holds no so_name"},
    {kUpdDigestMismatch, "the downloaded file's MD5 differs from the one the server announced"},
    {kUpdNotLoaded, "no store was loaded at start-up (first start): nothing to swap in yet"},
    {kUpdJavaString, "a Java string could not be converted"},
    {NET_ERR_EVENT_KIND, "internal: unknown socket event"},
    {kUpdVersionDiffers, "the app reports another version than the one recorded: that one is taken, the recorded one is never offered again, no check this start"},
    {kUpdFileMissing, "the downloaded or installed file is missing"},
    {kUpdUnsafeFileName, "the server named a file that would leave the working directory"},
    {kUpdBadVersionOffered, "the server offers a version this device gave up before (a bad version)"},
    {kUpdUpdaterVersionDiffers, "fileDesc.dat was written by another updater version; it is ignored"},
    {kUpdAppVersionDiffers, "fileDesc.dat was written for another app version or build; it is ignored"},
    {kUpdTooManyRedirects, "more than 5 redirects"},
    {kUpdOfferNotSigned, "the offer is not signed by a built-in publisher key, or its sequence is not above the installed one: refused, nothing recorded"},
    {NET_ERR_SOCKET_NOT_FOUND, "internal: socket not found"},
    {NET_ERR_SOCKET_CREATE, "no socket could be opened (or too many reports open)"},
    {NET_ERR_GET_FLAGS, "socket flags could not be read"},
    {NET_ERR_SET_FLAGS, "socket flags could not be set"},
    {NET_ERR_ADDRESS, "not a dotted IPv4 address"},
    {NET_ERR_CONNECT, "the connection could not be made"},
    {NET_ERR_SEND, "the request could not be sent"},
    {NET_ERR_REPLY_TOO_LARGE, "the reply is larger than the module takes"},
    {NET_ERR_RECV, "the connection was refused or closed before the whole reply arrived"},
    {NET_ERR_NOT_IPV4, "the host name resolves to no IPv4 address"},
    {NET_ERR_THREAD_CREATE, "a thread could not be started"},
    {NET_ERR_EVENT_CREATE, "an event could not be created"},
    {NET_ERR_EVENT_CLOSE, "an event could not be closed"},
    {NET_ERR_EVENT_SIGNAL, "an event could not be signalled"},
    {kUnzipNotArchive, "not a zip archive: the file is used as downloaded (normal for a plain file)"},
    {kUnzipNoFirstEntry, "the zip archive has no entry"},
    {kUnzipOpenEntry, "the zip entry cannot be opened"},
    {kUnzipEntryInfo, "the zip entry is refused (unreadable, over 128 MiB, or packed over 100 times)"},
    {kUnzipReadEntry, "the zip entry cannot be read (corrupt, wrong size or CRC)"},
    {kUnzipOpenOutput, "the unpacked file cannot be written"},
};

// Exact statuses are checked first, then whole classes. For example, 502 gives "server error", 418
// gives "request refused", and 302, being below 400, gives "unexpected status".
const char* HttpWords(int status) {
  switch (status) {
    case 403: return "forbidden: the server may not read the tree";
    case 404: return "not found: the server has no file for this request";
    case 500: return "server error";
    case 503: return "service unavailable";
    default: break;
  }
  if (status >= 500) return "server error";
  if (status >= 400) return "request refused";
  return "unexpected status";
}

}  // namespace

std::string CodeInWords(int code) {
  // snprintf cuts any result longer than 319 characters rather than writing past the buffer.
  char out[320];
  for (const CodeWord& w : kCodeWords) {
    if (w.code == code) {
      snprintf(out, sizeof out, "%d (%s)", code, w.words);
      return out;
    }
  }
  // The table is searched first, so a table code that happens to lie in 100-599 gets its table
  // words and not HTTP wording.
  if (code >= 100 && code <= 599) {
    snprintf(out, sizeof out, "%d (HTTP %d from the server: %s)", code, code, HttpWords(code));
  } else {
    snprintf(out, sizeof out, "%d (a code this client does not know)", code);
  }
  // The buffer is converted to the returned std::string before it goes out of scope.
  return out;
}
