#ifndef MOTIONLIB_SYNCFIFO_H
#define MOTIONLIB_SYNCFIFO_H

// Pairs resampled streams of the same rate: each channel queues up to 16
// records, and a push returns one frame (one record per channel, in channel
// order) once every active channel has a record and their heads lie within
// 1.5 periods of each other. Stale heads are dropped; a channel running 16
// records ahead loses its oldest record.

#include <stdint.h>

#include "Srm.h"

#define SYNC_FIFO_CHANNELS 3
#define SYNC_FIFO_SLOTS 16

struct SyncFifoChannel {
  ResampledSample slot[SYNC_FIFO_SLOTS];
  int32_t read;
  int32_t write;
  uint8_t full;
};

struct SyncFifo {
  SyncFifoChannel channel[SYNC_FIFO_CHANNELS];
  int32_t rate;      // Hz
  int32_t channels;  // active channels, at most 3
};

// 1 on success; 0 (nothing changed) for rate <= 0, a null fifo or
// channels >= 4.
int SyncFifo_Init(SyncFifo* fifo, int rate, int channels);

// Queues `record` on `channel`. Returns 1 when a synchronised frame was
// written to frame[0 .. channels-1], else 0. 0 at once for channel >= 3 or a
// null fifo, record or frame. `max_pairs` caps the frames available (callers
// pass 5); at most one frame leaves per push.
int SyncFifo_Push(SyncFifo* fifo, int channel, const ResampledSample* record,
                  ResampledSample* frame, int max_pairs);

// Queued records of a channel (16 when full).
int SyncFifo_Count(const SyncFifo* fifo, int channel);

#endif  // MOTIONLIB_SYNCFIFO_H
