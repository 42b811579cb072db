#ifndef PLATFORM_MEDIA_SRC_MEDIA_FAULTSTATE_H
#define PLATFORM_MEDIA_SRC_MEDIA_FAULTSTATE_H

// The media server's view of the test fault switches and its call counters.

#include <atomic>
#include <stdint.h>

#include <media_testing/MediaFaults.h>

namespace android {

media_testing::MediaFaults Faults();

// Whether the next emptyBuffer/fillBuffer call is refused (counts the call
// against the switch).
bool RefuseNextEmptyBuffer();
bool RefuseNextFillBuffer();

// Whether the server dies at this moment (each consumes the one-shot death
// switch when it fires). `command`/`param` of a sendCommand; `frames`
// filled so far.
bool DeathDueAtCall();
bool DeathDueAtAllocateNode();
bool DeathDueAtCommand(int command, long param);
bool DeathDueAfterFrames(int frames);
bool DeathDueAtEndOfInput();

struct OmxCounterSet {
  std::atomic<uint64_t> nodesAllocated{0}, nodesFreed{0}, commands{0}, emptyBufferCalls{0},
      fillBufferCalls{0}, emptyBufferDone{0}, fillBufferDone{0}, framesDecoded{0},
      portSettingsChanged{0}, buffersRegistered{0}, buffersFreed{0}, endOfStreamInputs{0};
  std::atomic<int64_t> lastEndOfStreamTimeUs{0};
};
OmxCounterSet& Counters();

}  // namespace android

#endif
