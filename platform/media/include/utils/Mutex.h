#ifndef PLATFORM_UTILS_MUTEX_H
#define PLATFORM_UTILS_MUTEX_H
#include <utils/threads.h>
#endif
