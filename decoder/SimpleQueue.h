#ifndef DECODER_SIMPLEQUEUE_H
#define DECODER_SIMPLEQUEUE_H

#include <pthread.h>

// FIFO of untyped pointers that carries buffer records and event copies
// between threads. add() and dequeue() do not lock: a queue shared between
// threads is only used between lock() and unlock(). Destruction frees the
// nodes, never the data they point to.
struct SimpleNode {
  void* data;
  SimpleNode* next;
};

class SimpleQueue {
 public:
  SimpleQueue();
  ~SimpleQueue();
  SimpleQueue(const SimpleQueue&) = delete;
  SimpleQueue& operator=(const SimpleQueue&) = delete;

  void add(void* data);
  // Oldest entry, or null when empty.
  void* dequeue();
  bool isEmpty() const { return mHead == nullptr; }
  void lock();
  void unlock();

 private:
  SimpleNode* mHead;
  SimpleNode* mTail;
  pthread_mutex_t mMutex;
};

#endif
