#ifndef HALYARD_NET_POSTINFOPOOL_H
#define HALYARD_NET_POSTINFOPOOL_H

#include <stddef.h>

#include <atomic>
#include <vector>

#include "net/PostInfo.h"
#include "net/UnableCopy.h"

// Recycles socket events and their read buffers. A download produces one
// event per read of up to g_MaxRecvPackageSize bytes; taking a spent event
// back from the handler thread saves two allocations and two frees per read.
// Safe to use from the select and handler threads at once. The pool is
// guarded by a try-only flag: a thread that finds it busy allocates or frees
// as usual instead of waiting, so recycling never adds a wait (or a futex
// call) to the per-read path, and the pool sits outside the lock order.
class PostInfoPool : public UnableCopy {
 public:
  PostInfoPool() { free_.reserve(kMaxPooled); }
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

  // Held while free_ is used; only ever tried, never waited for.
  bool TryLock() { return !busy_.test_and_set(std::memory_order_acquire); }
  void UnLock() { busy_.clear(std::memory_order_release); }

  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  std::vector<PostInfo*> free_;  // guarded by busy_
};

#endif
