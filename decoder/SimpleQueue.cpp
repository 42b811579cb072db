/*
 * A singly linked FIFO of untyped pointers. add appends at the tail and dequeue takes from the
 * head. The mutex is taken only through explicit lock and unlock calls, never by add or dequeue.
 */
#include "SimpleQueue.h"

SimpleQueue::SimpleQueue() : mHead(nullptr), mTail(nullptr) { pthread_mutex_init(&mMutex, nullptr); }

SimpleQueue::~SimpleQueue() {
  // Iterative, so that a long queue cannot exhaust the stack.
  while (mHead != nullptr) {
    SimpleNode* next = mHead->next;
    delete mHead;
    mHead = next;
  }
  pthread_mutex_destroy(&mMutex);
}

void SimpleQueue::add(void* data) {
  SimpleNode* node = new SimpleNode{data, nullptr};
  if (mTail == nullptr) {
    mHead = mTail = node;
  } else {
    mTail->next = node;
    mTail = node;
  }
}

void* SimpleQueue::dequeue() {
  SimpleNode* node = mHead;
  if (node == nullptr) return nullptr;
  mHead = node->next;
  // Removing the last node also clears the tail, so the next add starts a new list instead of
  // linking to the node freed below.
  if (mHead == nullptr) mTail = nullptr;
  void* data = node->data;
  delete node;
  return data;
}

void SimpleQueue::lock() { pthread_mutex_lock(&mMutex); }
void SimpleQueue::unlock() { pthread_mutex_unlock(&mMutex); }
