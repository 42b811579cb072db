#ifndef MOTIONLIB_MAGGEOMETRY_H
#define MOTIONLIB_MAGGEOMETRY_H

// Geometry of the collected magnetometer samples: how well their directions
// around the centroid cover the sphere (dilution of precision from the
// inverse of the summed direction outer products) and their mean radius; and
// the novelty test that keeps near-duplicates out of the collection.

#include <stdint.h>

// One collected raw magnetometer sample.
struct MagSlot {
  float x, y, z;    // µT
  uint64_t t_ms;
};

struct MagGeometry {
  bool singular;      // direction matrix not invertible
  float pdop;         // sqrt(trace M^-1)
  float dop[3];       // sqrt of the diagonal of M^-1
  float mean_radius;  // µT
};

// Computes the geometry of slots[0..n-1] (n >= 1). A singular matrix (also
// one singular only up to rounding, whose inverse has a diagonal entry that is
// not positive and finite) yields singular = true and every figure 0, so the
// figures are always finite.
void MagGeometry_Compute(const MagSlot* slots, int n, MagGeometry* out);

// Inverts a 3x3 matrix (row-major) by cofactors. Returns false, leaving
// `inv` untouched, when the determinant is exactly 0.
bool MagGeometry_Invert3(const float m[9], float inv[9]);

// The novelty test over all `n` slots (empty ones included): false when the
// sample lies, seen from the centroid of the non-empty slots, within the cone
// cos >= cos_limit of some slot and no farther than dist_limit from it. True
// when there is no non-empty slot.
bool MagGeometry_IsNovel(const MagSlot* slots, int n, const float raw[3], float cos_limit,
                         float dist_limit);

#endif
