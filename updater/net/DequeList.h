#ifndef HALYARD_NET_DEQUELIST_H
#define HALYARD_NET_DEQUELIST_H

#include <new>

// Minimal FIFO list. Not synchronised: its owner guards it with a lock.
// For pointer element types the pointed-to objects are never freed here.
template <typename T>
struct DequeNode {
  T value;
  DequeNode* next;
};

template <typename T>
class DequeList {
 public:
  DequeList() : m_head(nullptr), m_tail(nullptr) {}
  ~DequeList() { clear(); }
  DequeList(const DequeList&) = delete;
  DequeList& operator=(const DequeList&) = delete;

  // Appends a copy of `value`. False when no node can be allocated.
  bool push_back(const T& value) {
    DequeNode<T>* node = new (std::nothrow) DequeNode<T>{value, nullptr};
    if (node == nullptr) return false;
    if (m_tail == nullptr) {
      m_head = m_tail = node;
    } else {
      m_tail->next = node;
      m_tail = node;
    }
    return true;
  }

  // Head value. The caller checks empty() first.
  T& front() { return m_head->value; }

  // Unlinks and frees the head node. The caller checks empty() first.
  void pop_front() {
    DequeNode<T>* node = m_head;
    m_head = node->next;
    if (m_head == nullptr) m_tail = nullptr;
    delete node;
  }

  bool empty() const { return m_head == nullptr; }

  void clear() {
    while (!empty()) pop_front();
  }

  // Unlinks and frees every node whose value satisfies `pred(value)`, after
  // handing the value to `dispose(value)`. Keeps the order of the rest.
  template <typename Pred, typename Dispose>
  void remove_if(Pred pred, Dispose dispose) {
    DequeNode<T>* prev = nullptr;
    DequeNode<T>* node = m_head;
    while (node != nullptr) {
      DequeNode<T>* next = node->next;
      if (pred(node->value)) {
        if (prev == nullptr) m_head = next; else prev->next = next;
        if (m_tail == node) m_tail = prev;
        dispose(node->value);
        delete node;
      } else {
        prev = node;
      }
      node = next;
    }
  }

 private:
  DequeNode<T>* m_head;
  DequeNode<T>* m_tail;
};

#endif
