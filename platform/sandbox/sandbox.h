#ifndef PLATFORM_SANDBOX_SANDBOX_H
#define PLATFORM_SANDBOX_SANDBOX_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Returns `path` itself, or its location inside HANDSET_ROOT written into
// out[0..out_size) when `path` is a handset path. Other stand-ins preloaded
// with the sandbox (simulated drivers) use it to find their files.
const char* handset_sandbox_map(const char* path, char* out, size_t out_size);

#ifdef __cplusplus
}
#endif

#endif
