/*
 * Keeps elements in a std::vector behind the platform's Vector calls. Reads by index go straight
 * through with no bounds check. insertAt, removeItemsAt and replaceAt test the index first: they
 * return -1 and leave the array untouched when it is out of range, or the index they worked at on
 * success. setCapacity reserves room ahead so later adds need not reallocate.
 */
#ifndef PLATFORM_UTILS_VECTOR_H
#define PLATFORM_UTILS_VECTOR_H

// Vector<T>: the platform's array container. Elements are kept by value;
// adding or removing may move them (pointers to elements then go stale).

#include <sys/types.h>
#include <vector>

namespace android {

template <typename T>
class Vector {
 public:
  size_t size() const { return mItems.size(); }
  bool isEmpty() const { return mItems.empty(); }
  size_t capacity() const { return mItems.capacity(); }
  // Reserves room for n elements and always reports n; a smaller n leaves the capacity as it was.
  ssize_t setCapacity(size_t n) { mItems.reserve(n); return (ssize_t)n; }
  void clear() { mItems.clear(); }

  // The index must be below size(); nothing checks it.
  const T& itemAt(size_t i) const { return mItems[i]; }
  T& editItemAt(size_t i) { return mItems[i]; }
  const T& operator[](size_t i) const { return mItems[i]; }
  // top() and editTop() need a non-empty vector.
  const T& top() const { return mItems.back(); }
  T& editTop() { return mItems.back(); }
  const T* array() const { return mItems.data(); }
  T* editArray() { return mItems.data(); }

  // Appends and returns the new element's index.
  ssize_t add(const T& item) { mItems.push_back(item); return (ssize_t)mItems.size() - 1; }
  ssize_t add() { mItems.push_back(T()); return (ssize_t)mItems.size() - 1; }
  void push() { mItems.push_back(T()); }
  void push(const T& item) { mItems.push_back(item); }
  void pop() { if (!mItems.empty()) mItems.pop_back(); }
  // index may equal size(), which appends. numItems copies go in starting at index: with a, b, c,
  // insertAt(x, 1, 2) gives a, x, x, b, c and returns 1.
  ssize_t insertAt(const T& item, size_t index, size_t numItems = 1) {
    if (index > mItems.size()) return -1;
    mItems.insert(mItems.begin() + index, numItems, item);
    return (ssize_t)index;
  }
  ssize_t removeAt(size_t index) { return removeItemsAt(index, 1); }
  // The whole range must fit. With 5 elements, removeItemsAt(3, 2) drops elements 3 and 4 and
  // returns 3, while removeItemsAt(4, 2) returns -1 and removes nothing.
  ssize_t removeItemsAt(size_t index, size_t count = 1) {
    if (index + count > mItems.size()) return -1;
    mItems.erase(mItems.begin() + index, mItems.begin() + index + count);
    return (ssize_t)index;
  }
  ssize_t replaceAt(const T& item, size_t index) {
    if (index >= mItems.size()) return -1;
    mItems[index] = item;
    return (ssize_t)index;
  }

  typedef typename std::vector<T>::iterator iterator;
  typedef typename std::vector<T>::const_iterator const_iterator;
  iterator begin() { return mItems.begin(); }
  iterator end() { return mItems.end(); }
  const_iterator begin() const { return mItems.begin(); }
  const_iterator end() const { return mItems.end(); }

 private:
  std::vector<T> mItems;
};

}  // namespace android

#endif
