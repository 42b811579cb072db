#ifndef DECODER_RESULTCODES_H
#define DECODER_RESULTCODES_H

#include "FramaExport.h"

// The decoder's own result codes (0 success, 1-32 and 40 errors). Buffer refusals
// use -1 and -2, and platform statuses are passed through unchanged.
enum FramaResult {
  FRAMA_OK = 0,
  FRAMA_NO_MEDIA_PLAYER_SERVICE = 1,
  FRAMA_NO_OMX_INTERFACE_OBJECT = 2,
  FRAMA_NO_IOMX = 3,
  FRAMA_NO_COMPONENT = 4,
  FRAMA_NO_OBSERVER = 5,
  FRAMA_NODE_NOT_FOUND = 6,
  FRAMA_FILL_BUFFER_ERROR = 8,
  // The component reported output settings that cannot be shown (a crop
  // of zero size or outside the picture).
  FRAMA_PORT_SETTING_FAILED = 9,
  FRAMA_INCORRECT_STATE = 11,
  FRAMA_GET_PORT_DEFINITION = 13,
  FRAMA_SET_PORT_DEFINITION = 14,
  FRAMA_NO_MEMORY = 15,
  FRAMA_SEND_COMMAND = 20,
  FRAMA_SET_EXECUTING = 21,
  FRAMA_NO_EVENT_THREAD = 22,
  FRAMA_NO_OUTPUT_THREAD = 23,
  FRAMA_BUFFER_NOT_FOUND = 24,
  FRAMA_EVENT_ERROR = 27,
  FRAMA_APPLICATION_ERROR = 32,
  // End of input was reached after access units were sent, and not one of
  // them gave a picture: the stream is unusable (first parameter sets or
  // IDR lost, joined after its only IDR, not H.264 at all).
  FRAMA_STREAM_UNDECODABLE = 40,
};

// Fixed English text of a code; "Could not define result\n" for others.
FRAMA_EXPORT const char* resultDescription(int code);

#endif
