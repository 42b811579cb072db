/*
 * Hands out zeroed socket events and takes spent ones back, keeping read events whose buffer is
 * exactly g_MaxRecvPackageSize bytes in a free list of at most kMaxPooled entries. Take and Give
 * only try the flag once; when it is busy, Take allocates and Give frees instead of waiting.
 */
#include "net/PostInfoPool.h"

#include <string.h>

#include <new>

#include "net/Globals.h"

PostInfo* PostInfoPool::Take(int socket, int kind, int length) {
  if (length < 0) length = 0;
  PostInfo* info = nullptr;
  // Only read events carry a buffer; only standard-size buffers are pooled.
  if (kind == POST_RECV && length <= g_MaxRecvPackageSize && TryLock()) {
    if (!free_.empty()) {
      info = free_.back();
      free_.pop_back();
    }
    UnLock();
  }
  if (info == nullptr) {
    info = new (std::nothrow) PostInfo;
    if (info == nullptr) return nullptr;
    memset(info, 0, sizeof(*info));
    if (kind == POST_RECV) {
      // Small reads get a standard-size buffer so the event can be pooled later; a larger request,
      // say g_MaxRecvPackageSize + 1 bytes, gets an exact buffer that Give will free.
      int capacity = length <= g_MaxRecvPackageSize ? g_MaxRecvPackageSize : length;
      info->data = new (std::nothrow) char[capacity];
      if (info->data == nullptr) {
        delete info;
        return nullptr;
      }
      info->capacity = capacity;
    }
  } else {
    // A reused event keeps its buffer: everything else is zeroed, then data and capacity are put
    // back.
    char* data = info->data;
    int32_t capacity = info->capacity;
    memset(info, 0, sizeof(*info));
    info->data = data;
    info->capacity = capacity;
  }
  info->socket = socket;
  info->kind = kind;
  return info;
}

void PostInfoPool::Give(PostInfo* info) {
  if (info == nullptr) return;
  if (info->kind == POST_RECV && info->data != nullptr &&
      info->capacity == g_MaxRecvPackageSize && TryLock()) {
    bool kept = free_.size() < kMaxPooled;
    if (kept) free_.push_back(info);  // never allocates: room is reserved
    UnLock();
    if (kept) return;
  }
  Free(info);
}

void PostInfoPool::Drain() {
  // Called when no other thread uses the pool; a brief holder is waited out.
  while (!TryLock()) {
  }
  for (PostInfo* info : free_) Free(info);
  free_.clear();
  UnLock();
}

void PostInfoPool::Free(PostInfo* info) {
  delete[] info->data;
  delete info;
}
