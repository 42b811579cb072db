#ifndef HALYARD_NET_RAIIPTR_H
#define HALYARD_NET_RAIIPTR_H

#include "net/UnableCopy.h"

// Owns one character buffer allocated with new[] and frees it on scope exit.
class RAIIPtr : public UnableCopy {
 public:
  explicit RAIIPtr(char* buffer) : m_buffer(buffer) {}
  ~RAIIPtr() { delete[] m_buffer; }

  char* getPtr() const { return m_buffer; }

 private:
  char* m_buffer;
};

#endif
