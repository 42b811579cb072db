#ifndef MOTIONLIB_ELLIPSOIDFIT_H
#define MOTIONLIB_ELLIPSOIDFIT_H

// Axis-aligned ellipsoid least-squares fit of raw magnetometer samples. It
// yields offsets (µT) and gains (dimensionless, semi-axis over the reference
// radius). The min/max alternative is in MinMaxFit.h.

#include "MagGeometry.h"

#define ELLIPSOID_REFERENCE_RADIUS 45.6
#define ELLIPSOID_MAX_SAMPLES 256

// Result code of both methods (MinMaxFit.h too); a failed fit still "succeeds" with values
// that the acceptance rules refuse (offsets 0, gains NaN).
#define MAG_FIT_DONE 4

// Solves a (row-major, n x n, n <= 6) x = b by LU decomposition with partial
// pivoting (largest magnitude in the column). A zero pivot skips that
// column's elimination; the result then holds inf/NaN. `a` and `b` are
// overwritten; the solution is left in `b`.
void Ellipsoid_SolveLu(double* a, double* b, int n);

// Fits slots[0..n-1] (n <= 256). `threshold` is the fit error a new result
// must beat; on success it becomes the new error. out = offsets x, y, z then
// gains x, y, z. Always returns MAG_FIT_DONE.
int Ellipsoid_Fit(const MagSlot* slots, int n, double* threshold, float out[6]);

#endif
