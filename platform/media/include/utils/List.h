/*
 * Wraps a std::list under the platform's List names and forwards every call unchanged, so
 * std::list's rules apply. erase() returns the element after the removed one, or end(). front()
 * and back() need a non-empty list.
 */
#ifndef PLATFORM_UTILS_LIST_H
#define PLATFORM_UTILS_LIST_H

// List<T>: the platform's doubly linked list (iterators stay valid while
// other elements are added or removed).

#include <list>
#include <stddef.h>

namespace android {

template <typename T>
class List {
 public:
  typedef typename std::list<T>::iterator iterator;
  typedef typename std::list<T>::const_iterator const_iterator;

  iterator begin() { return mItems.begin(); }
  iterator end() { return mItems.end(); }
  const_iterator begin() const { return mItems.begin(); }
  const_iterator end() const { return mItems.end(); }

  size_t size() const { return mItems.size(); }
  bool empty() const { return mItems.empty(); }
  void clear() { mItems.clear(); }
  void push_back(const T& v) { mItems.push_back(v); }
  void push_front(const T& v) { mItems.push_front(v); }
  iterator insert(iterator pos, const T& v) { return mItems.insert(pos, v); }
  iterator erase(iterator pos) { return mItems.erase(pos); }
  T& front() { return mItems.front(); }
  T& back() { return mItems.back(); }

 private:
  // The only state. List keeps no count of its own, so size() is std::list's constant-time count.
  std::list<T> mItems;
};

}  // namespace android

#endif
