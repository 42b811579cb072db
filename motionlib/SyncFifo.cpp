/*
 * Keeps a ring of 16 records per channel and releases them as aligned frames. SyncFifo_Push
 * enqueues one record and drops heads lagging the newest head by more than 1.5 periods. It then
 * pops one record from every active channel when all still hold one. The full flag separates a
 * full ring from an empty one, since both have read == write.
 */
#include "SyncFifo.h"

#include <string.h>

#include "LibLog.h"
#include "MotionTypes.h"

namespace {

int Fill(const SyncFifoChannel& c) {
  if (c.full) return SYNC_FIFO_SLOTS;
  // The double modulo keeps the count in 0..15 when write has wrapped below read: read 14 and
  // write 2 give 4.
  return ((c.write - c.read) % SYNC_FIFO_SLOTS + SYNC_FIFO_SLOTS) % SYNC_FIFO_SLOTS;
}

bool Empty(const SyncFifoChannel& c) { return c.read == c.write && !c.full; }

const ResampledSample* Peek(const SyncFifoChannel& c) { return Empty(c) ? nullptr : &c.slot[c.read]; }

void Pop(SyncFifoChannel* c, ResampledSample* out) {
  if (Empty(*c)) return;
  if (out != nullptr) *out = c->slot[c->read];
  c->read = (c->read + 1) % SYNC_FIFO_SLOTS;
  c->full = 0;
}

int MinFill(const SyncFifo& f, int start) {
  int m = start;
  for (int i = 0; i < f.channels; ++i) {
    int n = Fill(f.channel[i]);
    if (n < m) m = n;
  }
  return m;
}

}  // namespace

int SyncFifo_Init(SyncFifo* fifo, int rate, int channels) {
  if (rate <= 0 || fifo == nullptr || channels >= 4) return 0;
  fifo->rate = rate;
  fifo->channels = channels < 0 ? 0 : channels;
  for (int i = 0; i < SYNC_FIFO_CHANNELS; ++i) {
    fifo->channel[i].read = 0;
    fifo->channel[i].write = 0;
    fifo->channel[i].full = 0;
  }
  return 1;
}

int SyncFifo_Count(const SyncFifo* fifo, int channel) {
  if (fifo == nullptr || channel < 0 || channel >= SYNC_FIFO_CHANNELS) return 0;
  return Fill(fifo->channel[channel]);
}

int SyncFifo_Push(SyncFifo* fifo, int channel, const ResampledSample* record, ResampledSample* frame,
                  int max_pairs) {
  if (fifo == nullptr || record == nullptr || frame == nullptr) return 0;
  if (channel < 0 || channel >= SYNC_FIFO_CHANNELS) return 0;
  SyncFifoChannel& c = fifo->channel[channel];

  LibLog(3, kLogModSrm, "FIFO before: %d (r: %d, w: %d)", channel, c.read, c.write);
  // A full ring loses its oldest record so the new one always fits.
  if (c.full) Pop(&c, nullptr);
  c.slot[c.write] = *record;
  c.write = (c.write + 1) % SYNC_FIFO_SLOTS;
  if (c.read == c.write) c.full = 1;
  LibLog(3, kLogModSrm, "FIFO  after: %d (r: %d, w: %d)", channel, c.read, c.write);

  if (fifo->channels < 1 || MinFill(*fifo, SYNC_FIFO_SLOTS) < 1) return 0;

  // The MinFill check above guarantees that each active channel's head exists here.
  double t_max = Peek(fifo->channel[0])->t;
  for (int i = 1; i < fifo->channels; ++i) {
    double t = Peek(fifo->channel[i])->t;
    if (t > t_max) t_max = t;
  }

  // At 32 Hz the limit is 46.9 ms; heads older than that relative to the newest head are dropped.
  const double limit = 1.5 / fifo->rate;
  for (int i = 0; i < fifo->channels; ++i) {
    SyncFifoChannel& ch = fifo->channel[i];
    while (!Empty(ch) && t_max - Peek(ch)->t > limit) {
      LibLog(3, kLogModSrm, "FIFO Pop, %d, (%f - %f) > 1.5/%d", i, t_max, Peek(ch)->t, fifo->rate);
      Pop(&ch, nullptr);
    }
  }

  // A max_pairs of 0 or less makes the minimum below 1, so no frame is released.
  int start = max_pairs < SYNC_FIFO_SLOTS ? max_pairs : SYNC_FIFO_SLOTS;
  if (MinFill(*fifo, start) < 1) return 0;

  for (int i = 0; i < fifo->channels; ++i) {
    SyncFifoChannel& ch = fifo->channel[i];
    LibLog(3, kLogModSrm, "FIFO Pop before: %d (r: %d, w: %d)", i, ch.read, ch.write);
    Pop(&ch, &frame[i]);
    LibLog(3, kLogModSrm, "FIFO Pop  after: %d (r: %d, w: %d)", i, ch.read, ch.write);
  }
  return 1;
}
