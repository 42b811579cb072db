// Fault switches and counters of the media server stand-in.

#include <mutex>

#include "media/FaultState.h"
#include "media/MediaPlayerService.h"
#include "media/OmxService.h"
#include "media/ServerReaper.h"

extern "C" unsigned long platform_binder_flush_commands_count();

namespace android {

namespace {

// Guards every g_ variable below. The atomics in Counters() are read and reset without it, except
// for the flush baseline.
std::mutex g_lock;
media_testing::MediaFaults g_faults;
// The number of emptyBuffer/fillBuffer calls let through since the last SetMediaFaults; it is
// compared with the refuse-after limits.
int g_emptyBufferAccepted = 0;
int g_fillBufferAccepted = 0;
// The binder flush-command count at the last ResetOmxCounters. GetOmxCounters reports the
// difference from it.
unsigned long g_flushBase = 0;
// Counts calls only while deathAtCall is armed. g_deathFired makes all death switches share a
// single firing until SetMediaFaults clears it.
int g_callsSeen = 0;
bool g_deathFired = false;

// Fires the death switch once (g_lock held).
bool FireDeath(bool due) {
  // Once any death switch has fired, every later due switch returns false. For example, after
  // deathAtEndOfInput has fired, a matching deathAtCommand kills nothing.
  if (!due || g_deathFired) return false;
  g_deathFired = true;
  return true;
}

}  // namespace

media_testing::MediaFaults Faults() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_faults;
}

bool RefuseNextEmptyBuffer() {
  std::lock_guard<std::mutex> lock(g_lock);
  // A negative limit turns refusal off. With refuseEmptyBufferAfter = 2, the first two calls are
  // accepted and counted; the third and every later call is refused and not counted.
  if (g_faults.refuseEmptyBufferAfter < 0) return false;
  if (g_emptyBufferAccepted >= g_faults.refuseEmptyBufferAfter) return true;
  g_emptyBufferAccepted++;
  return false;
}

bool RefuseNextFillBuffer() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_faults.refuseFillBufferAfter < 0) return false;
  if (g_fillBufferAccepted >= g_faults.refuseFillBufferAfter) return true;
  g_fillBufferAccepted++;
  return false;
}

bool DeathDueAtCall() {
  std::lock_guard<std::mutex> lock(g_lock);
  // The call counter runs only while the switch is armed and unfired. With deathAtCall = 3, the
  // third call returns true and later calls return false.
  if (g_faults.deathAtCall < 0 || g_deathFired) return false;
  return FireDeath(++g_callsSeen >= g_faults.deathAtCall);
}

bool DeathDueAtAllocateNode() {
  std::lock_guard<std::mutex> lock(g_lock);
  return FireDeath(g_faults.deathAtAllocateNode);
}

bool DeathDueAtCommand(int command, long param) {
  std::lock_guard<std::mutex> lock(g_lock);
  // A deathAtCommandParam of -1 matches any parameter. A negative deathAtCommand never matches.
  return FireDeath(g_faults.deathAtCommand >= 0 && g_faults.deathAtCommand == command &&
                   (g_faults.deathAtCommandParam == -1 || g_faults.deathAtCommandParam == param));
}

bool DeathDueAfterFrames(int frames) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Uses >= rather than ==, so a frame count that jumps past the threshold still fires.
  return FireDeath(g_faults.deathAfterFrames >= 0 && frames >= g_faults.deathAfterFrames);
}

bool DeathDueAtEndOfInput() {
  std::lock_guard<std::mutex> lock(g_lock);
  return FireDeath(g_faults.deathAtEndOfInput);
}

OmxCounterSet& Counters() {
  // A function-local static, built on first use. Only ResetOmxCounters sets it back to zero.
  static OmxCounterSet counters;
  return counters;
}

}  // namespace android

namespace media_testing {

void SetMediaFaults(const MediaFaults& faults) {
  {
    std::lock_guard<std::mutex> lock(android::g_lock);
    android::g_faults = faults;
    // All progress of the switches restarts with the new set, so each limit counts from this call
    // onward.
    android::g_emptyBufferAccepted = 0;
    android::g_fillBufferAccepted = 0;
    android::g_callsSeen = 0;
    android::g_deathFired = false;
  }
  // Runs after g_lock is released. PublishMediaPlayerService takes the server's own lock and calls
  // the service manager.
  android::PublishMediaPlayerService(!faults.noMediaPlayerService);
}

MediaFaults CurrentMediaFaults() { return android::Faults(); }

void ResetMediaFaults() { SetMediaFaults(MediaFaults()); }

int InjectOmxEvent(uint32_t event, uint32_t data1, uint32_t data2) {
  return android::CurrentOmxService()->injectEvent(event, data1, data2);
}

OmxCounters GetOmxCounters() {
  android::OmxCounterSet& c = android::Counters();
  OmxCounters out;
  // Each counter is loaded on its own, so the result is not a single snapshot while decoding runs.
  out.nodesAllocated = c.nodesAllocated.load();
  out.nodesFreed = c.nodesFreed.load();
  out.commands = c.commands.load();
  out.emptyBufferCalls = c.emptyBufferCalls.load();
  out.fillBufferCalls = c.fillBufferCalls.load();
  out.emptyBufferDone = c.emptyBufferDone.load();
  out.fillBufferDone = c.fillBufferDone.load();
  out.framesDecoded = c.framesDecoded.load();
  out.portSettingsChanged = c.portSettingsChanged.load();
  out.buffersRegistered = c.buffersRegistered.load();
  out.buffersFreed = c.buffersFreed.load();
  out.endOfStreamInputs = c.endOfStreamInputs.load();
  out.lastEndOfStreamTimeUs = c.lastEndOfStreamTimeUs.load();
  std::lock_guard<std::mutex> lock(android::g_lock);
  // Unsigned subtraction from the baseline taken at the last ResetOmxCounters; before any reset
  // the baseline is 0.
  out.flushCommands = platform_binder_flush_commands_count() - android::g_flushBase;
  return out;
}

void ResetOmxCounters() {
  android::OmxCounterSet& c = android::Counters();
  c.nodesAllocated = 0;
  c.nodesFreed = 0;
  c.commands = 0;
  c.emptyBufferCalls = 0;
  c.fillBufferCalls = 0;
  c.emptyBufferDone = 0;
  c.fillBufferDone = 0;
  c.framesDecoded = 0;
  c.portSettingsChanged = 0;
  c.buffersRegistered = 0;
  c.buffersFreed = 0;
  c.endOfStreamInputs = 0;
  c.lastEndOfStreamTimeUs = 0;
  std::lock_guard<std::mutex> lock(android::g_lock);
  // The binder count itself is not reset, only the point it is measured from.
  android::g_flushBase = platform_binder_flush_commands_count();
}

int LiveNodeCount() { return android::CurrentOmxService()->liveNodeCount(); }

void KillMediaServer() { android::KillMediaServer(-1); }

int MediaServerDeaths() { return android::MediaServerDeathCount(); }

void WaitForMediaServerReaped() { android::WaitUntilReaped(); }

}  // namespace media_testing
