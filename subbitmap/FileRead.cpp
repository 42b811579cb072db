/*
 * Copies the first bytes of a file into memory through positioned reads, retrying after signals;
 * an early end fails as EINVAL.
 */
#include "FileRead.h"

#include <errno.h>
#include <unistd.h>

namespace subbitmap {

bool ReadFully(int fd, void* out, size_t bytes, int* err) {
  char* p = static_cast<char*>(out);
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = pread(fd, p + done, bytes - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      return false;
    }
    // pread returns 0 only at end of file.
    if (n == 0) {
      *err = EINVAL;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  *err = 0;
  return true;
}

}  // namespace subbitmap
