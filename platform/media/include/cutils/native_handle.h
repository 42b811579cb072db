#ifndef PLATFORM_CUTILS_NATIVE_HANDLE_H
#define PLATFORM_CUTILS_NATIVE_HANDLE_H

// native_handle_t: how a graphic buffer is named between processes (file
// descriptors followed by integers).

#ifdef __cplusplus
extern "C" {
#endif

typedef struct native_handle {
  int version;  // sizeof(native_handle_t)
  int numFds;
  int numInts;
  int data[0];  // numFds descriptors, then numInts integers
} native_handle_t;

typedef const native_handle_t* buffer_handle_t;

#ifdef __cplusplus
}
#endif

#endif
