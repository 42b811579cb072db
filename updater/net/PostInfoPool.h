#ifndef HALYARD_NET_POSTINFOPOOL_H
#define HALYARD_NET_POSTINFOPOOL_H

#include <vector>

#include "net/CriticalSectionLock.h"
#include "net/PostInfo.h"
#include "net/UnableCopy.h"

// Recycles socket events and their read buffers. A download produces one
// event per read of up to g_MaxRecvPackageSize bytes; taking a spent event
// back from the handler thread saves two allocations and two frees per read.
// Safe to use from the select and handler threads at once; its lock is taken
// alone (never while another lock is requested), so it sits outside the
// engine's lock order.
class PostInfoPool : public UnableCopy {
 public:
  PostInfoPool() = default;
  ~PostInfoPool() { Drain(); }

  // A zeroed event of `kind` for `socket`. For POST_RECV, `data` points to
  // a buffer of at least `length` bytes (which the caller fills). Null
  // without memory.
  PostInfo* Take(int socket, int kind, int length = 0);
  // Gives an event back (or frees it when the pool is full). Null is fine.
  void Give(PostInfo* info);
  // Frees every pooled event.
  void Drain();

  // Events kept for reuse at most: enough for the reads queued while the
  // handler catches up, small enough not to hold memory after a burst.
  static const size_t kMaxPooled = 64;

 private:
  static void Free(PostInfo* info);

  CriticalSectionLock lock_;
  std::vector<PostInfo*> free_;  // guarded by lock_
};

#endif
