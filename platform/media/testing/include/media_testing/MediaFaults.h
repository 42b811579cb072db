#ifndef PLATFORM_MEDIA_TESTING_MEDIAFAULTS_H
#define PLATFORM_MEDIA_TESTING_MEDIAFAULTS_H

// Fault switches of the media server stand-in, for tests. The switches are
// process-wide and read at the moment of each call, so a test can flip them
// between steps. ResetMediaFaults() puts everything back to a well-behaved
// handset.

#include <stdint.h>

namespace media_testing {

struct MediaFaults {
  // Service manager and service.
  bool noMediaPlayerService = false;  // getService("media.player") finds nothing
  bool noOmx = false;                 // getOMX() returns null
  bool hideComponent = false;         // listNodes leaves "OMX.vndr.video.decoder.avc" out
  bool allocateNodeFails = false;     // allocateNode returns an error

  // sendCommand(command, param) is refused when command matches and param
  // matches (or refuseCommandParam is -1). refuseCommand -1: none refused.
  int refuseCommand = -1;
  long refuseCommandParam = -1;

  // emptyBuffer/fillBuffer accept this many calls (counted from the moment
  // the switch is set) and refuse all later ones; -1: never refused.
  int refuseEmptyBufferAfter = -1;
  int refuseFillBufferAfter = -1;
  // useBuffer/allocateBuffer*/useGraphicBuffer on this port are refused.
  int refuseBufferRegistrationPort = -1;
  // A disabled output port keeps the buffers the component holds instead of
  // returning them (a component slow to let go; freeing them still works).
  bool holdOutputOnDisable = false;

  // getParameter/setParameter of OMX_IndexParamPortDefinition for this port
  // fail (-1: never).
  int failGetPortDefinitionPort = -1;
  int failSetPortDefinitionPort = -1;

  // Buffer counts a new node starts with (0: the component's own defaults,
  // input 4/2 and output 6/6 actual/min).
  int inputBufferCountActual = 0;
  int outputBufferCountActual = 0;
  int outputBufferCountMin = 0;

  // Graphic-buffer usage the component asks for (getGraphicBufferUsage);
  // failGraphicBufferUsage makes that call fail.
  uint32_t graphicBufferUsage = 0;
  bool failGraphicBufferUsage = false;

  // After this many filled output frames the component sends an error event
  // (OMX_EventError with errorData1/errorData2) and stops decoding; -1: never.
  int errorEventAfterFrames = -1;
  uint32_t errorData1 = 0x80001001;  // OMX_ErrorUndefined
  uint32_t errorData2 = 0;
  // After this many filled output frames the component sends an event of
  // type unknownEvent (default OMX_EventBufferFlag) once; -1: never.
  int unknownEventAfterFrames = -1;
  uint32_t unknownEvent = 4;
  uint32_t unknownData1 = 1;
  uint32_t unknownData2 = 0;
  // getConfig(OMX_IndexConfigCommonOutputCrop) answers this rectangle
  // instead of the stream's (a component misled by a hostile stream).
  bool reportCrop = false;
  int32_t reportedCropLeft = 0;
  int32_t reportedCropTop = 0;
  uint32_t reportedCropWidth = 0;
  uint32_t reportedCropHeight = 0;

  // The media server dies (as KillMediaServer) at one chosen moment, once
  // per SetMediaFaults; the restarted server is not affected.
  //   deathAtCall N: the Nth IOMX call from now (counted from 1, on any
  //     node) finds the server dead and answers DEAD_OBJECT; -1 never.
  //   deathAtAllocateNode: allocateNode finds the server dead.
  //   deathAtCommand / deathAtCommandParam: the server takes that command
  //     (sendCommand answers OK) and dies before carrying it out, so its
  //     completion never comes; param -1 matches any. -1: never.
  //   deathAfterFrames N: dies after N filled output frames, with the
  //     buffers lent to it still held; -1 never.
  //   deathAtEndOfInput: takes the end-of-stream input buffer and dies.
  int deathAtCall = -1;
  bool deathAtAllocateNode = false;
  int deathAtCommand = -1;
  long deathAtCommandParam = -1;
  int deathAfterFrames = -1;
  bool deathAtEndOfInput = false;
};

void SetMediaFaults(const MediaFaults& faults);
MediaFaults CurrentMediaFaults();
void ResetMediaFaults();

// Sends an event from every live node's component right now; returns how
// many nodes sent it.
int InjectOmxEvent(uint32_t event, uint32_t data1, uint32_t data2);

// The media server process dies now, the way a handset's crashes: every
// later call on its binder objects (the "media.player" service, the IOMX
// service, its renderers) answers DEAD_OBJECT (or nothing, for calls
// without a status), no further observer message arrives, its components
// stop touching buffers, and death recipients linked to those binders are
// told once, on a thread of the binder library. A fresh server is running
// when this returns: the next lookup of "media.player" finds it.
void KillMediaServer();
// How often the server died in this process.
int MediaServerDeaths();
// Returns once the nodes of dead servers are cleaned up (their threads
// joined and their buffers freed).
void WaitForMediaServerReaped();

// Calls seen by the OMX service since the last ResetOmxCounters().
struct OmxCounters {
  uint64_t nodesAllocated = 0;
  uint64_t nodesFreed = 0;
  uint64_t commands = 0;
  uint64_t emptyBufferCalls = 0;  // accepted emptyBuffer calls
  uint64_t fillBufferCalls = 0;   // accepted fillBuffer calls
  uint64_t emptyBufferDone = 0;
  uint64_t fillBufferDone = 0;
  uint64_t framesDecoded = 0;
  uint64_t portSettingsChanged = 0;
  uint64_t buffersRegistered = 0;
  uint64_t buffersFreed = 0;
  uint64_t flushCommands = 0;     // IPCThreadState::flushCommands calls
  uint64_t endOfStreamInputs = 0;  // input buffers taken with the end-of-stream flag
  int64_t lastEndOfStreamTimeUs = 0;  // the time the last of them carried
};
OmxCounters GetOmxCounters();
void ResetOmxCounters();
// Nodes of the running server allocated and not yet freed.
int LiveNodeCount();

}  // namespace media_testing

#endif
