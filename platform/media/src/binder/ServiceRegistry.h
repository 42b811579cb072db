#ifndef PLATFORM_MEDIA_SRC_BINDER_SERVICEREGISTRY_H
#define PLATFORM_MEDIA_SRC_BINDER_SERVICEREGISTRY_H

// Stand-in only: services going away (a crashed or missing server).

#include <utils/String16.h>

namespace android {

// Takes the service off the service manager; later lookups find nothing.
void RemoveService(const String16& name);

}  // namespace android

#endif
