#ifndef DECODER_TIMEUTILS_H
#define DECODER_TIMEUTILS_H

namespace time_utils {

// Wall-clock milliseconds in 32 bits (wrapping); 0 when the clock can't be read.
unsigned _getTickCount_msec();

}  // namespace time_utils

#endif
