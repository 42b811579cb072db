#ifndef HALYARD_NET_NETWORKLISTENER_H
#define HALYARD_NET_NETWORKLISTENER_H

// How a reply body is delivered.
enum PackageType {
  PACKAGE_MESSAGE = 0,  // the body is delivered whole
  PACKAGE_FILE = 1,     // the body is delivered piece by piece
};

// Receiver of a task's reply. Every call comes on the network handler
// thread with the task-table lock held; an implementation may create new
// tasks from inside a call (the lock is recursive) but must not wait for
// another thread that takes that lock.
class NetworkListener {
 public:
  virtual ~NetworkListener() = default;

  // Reply data for the task created with `key`. For a message: once, with
  // the HTTP status and the whole body. For a file: first (if the header
  // carried "content-length:") SetFileSize, then once per read with status
  // 0 and that read's body bytes (possibly none). A status outside 200-299
  // (other than 301/302) arrives once with no data.
  // A non-zero result is reported to the statistics endpoint.
  virtual int RealData(PackageType type, const char* key, int keyLength,
                       int status, const char* data, int length) = 0;
  // Body size announced by a file reply's "content-length:".
  virtual int SetFileSize(const char* key, int size) = 0;
  // A 301 or 302 reply; `location` is the header value as received, `port`
  // the port the task was connected to. The result is not used.
  virtual int RedirectRequest(const char* key, unsigned keyLength,
                              PackageType type, const char* location,
                              unsigned port) = 0;
  // The task for `key` has ended without its whole reply having been
  // handed over: the connection was refused, dropped before the header or
  // before the announced length, or the header could not be used. Called
  // once, after the task has left the table; not called for tasks freed at
  // engine shutdown. A non-zero result is reported like RealData's.
  virtual int TaskClosed(PackageType type, const char* key, int keyLength) {
    (void)type;
    (void)key;
    (void)keyLength;
    return 0;
  }
};

#endif
