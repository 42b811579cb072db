#ifndef PLATFORM_UTILS_CONDITION_H
#define PLATFORM_UTILS_CONDITION_H
#include <utils/threads.h>
#endif
