#ifndef HALYARD_NET_NETWORKLISTENER_H
#define HALYARD_NET_NETWORKLISTENER_H

// How a reply body is delivered.
enum PackageType {
  PACKAGE_MESSAGE = 0,  // the body is delivered whole
  PACKAGE_FILE = 1,     // the body is delivered piece by piece
};

// Receiver of a task's reply (PackageDispatch::CreateDownlandTask).
//
// Threads and locks: every call comes on the network handler thread with
// the task-table lock held. An implementation may create or cancel tasks
// from inside a call (the lock is recursive) but must not wait for another
// thread that takes that lock.
//
// Lifetime of a task. A task ends exactly once, by one of:
//   - its whole reply: for a message, the RealData with the body; for a
//     file, the RealData with the last piece (also when the body is empty);
//   - an error status: RealData with that status and no data;
//   - a redirect: RedirectRequest;
//   - a failure: TaskClosed (connection refused or dropped early, silent
//     for g_SocketIdleSeconds or below the transfer-rate floor; a header that cannot be used, framing that
//     is malformed or conflicting included; a redirect without "location:",
//     more than 64 KiB for a message reply, a file reply with neither a
//     length nor chunked coding, a file over g_MaxFileReplySize, broken
//     chunked framing in a file);
//   - PackageDispatch::CancelTask: no call at all.
// The task has left the task table before that last call is made, and the
// engine makes no call for it afterwards; a listener may therefore free
// itself (or what the call refers to) in that call. Every earlier call
// (SetFileSize, a piece that is not the last) comes while the task is still
// listed, so a CancelTask from inside one finds it and ends it there. Tasks still open when the
// engine shuts down get no call. A listener that goes away while tasks of
// its own are open must first cancel them; once CancelTask has returned the
// engine no longer touches the listener for those tasks.
//
// One exception to "ends": a reply whose status line is not "HTTP/1.1" is
// not understood and its task waits until the connection ends (TaskClosed)
// or is cancelled.
class NetworkListener {
 public:
  virtual ~NetworkListener() = default;

  // Reply data for the task created with `key`. For a message: once, with
  // the HTTP status and the whole body (with its chunk framing when it came
  // without "content-length:"). For a file: first (if the header carried
  // "content-length:") SetFileSize, then once per read with status 0 and
  // that read's body bytes (possibly none); the piece that completes the
  // announced length is the last. A chunked file comes the same way with
  // the framing taken out, and SetFileSize with the total just before its
  // last piece. A status outside 200-299 (other than 301/302) arrives once
  // with no data. A non-zero result is reported to the statistics endpoint.
  virtual int RealData(PackageType type, const char* key, int keyLength,
                       int status, const char* data, int length) = 0;
  // Body size of a file reply: from "content-length:" before any piece, or
  // for a chunked file the total just before its last piece.
  virtual int SetFileSize(const char* key, int size) = 0;
  // A 301 or 302 reply; `location` is the header value as received, `port`
  // the port the task was connected to. The result is not used.
  virtual int RedirectRequest(const char* key, unsigned keyLength,
                              PackageType type, const char* location,
                              unsigned port) = 0;
  // The task for `key` has ended without its whole reply having been
  // handed over (see above). A non-zero result is reported like RealData's
  // when the engine has no code of its own for the failure (4105 for a
  // reply too large, 6 for an unusable header or a redirect without
  // "location:" are reported instead).
  virtual int TaskClosed(PackageType type, const char* key, int keyLength) {
    (void)type;
    (void)key;
    (void)keyLength;
    return 0;
  }
};

#endif
