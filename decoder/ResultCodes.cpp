/*
 * Maps a result code to fixed English text: codes 0 to 32 index a table directly, a short list
 * covers codes added later, and any other code gets a fallback string.
 */
#include "ResultCodes.h"

namespace {

const char* const kTexts[] = {
    "No errors.",
    "Could not Acquire Media Player Service",
    "Could not Create OmxInterface",
    "Could not Acquire iOMX Interface",
    "Could not Allocate OpenMax Component",
    "Could not Create OmxCodecObserver",
    "OMX Component Node Not Found.",
    "Buffers not registered by OMX component.  Pmem not available.",
    "Error filling buffer.",
    "Failed changing port setting.",
    "Interface entered an invalid state.",
    "Interface found to be in the incorrect state.",
    "OMX State was found to be not executing.",
    "Could not get port definition",
    "Could not set port definition",
    "Could not allocate memory",
    "Could not request IFrame.",
    "Could not get Bitrate Parameters",
    "Could not set Bitrate Parameters",
    "Could not set Codec Configuration",
    "Could not send Command State",
    "Could not set Execution State",
    "Could not create Event Thread",
    "Could not create Output Thread",
    "Invalid buffer passed.  Not found in buffer list.",
    "Buffer already owned.",
    "Buffer not emptied after deallocation.",
    "OMX Event Error received.  Check Logs for more details.",
    "Invalid Encoding Parameters submitted.",
    "Error: Could not setup surface renderer",
    "Error: Could not setup decoder picture order",
    "Error: Could not setup frame packing format",
    "Application Error.  See Logs for Details",
};

// Codes added after the table above was fixed. They start at 40, leaving
// the numbers just past the table undefined, as callers have always seen
// them.
struct LaterText {
  int code;
  const char* text;
};
const LaterText kLaterTexts[] = {
    {FRAMA_STREAM_UNDECODABLE, "Stream could not be decoded: no access unit gave a picture."},
};

}  // namespace

const char* resultDescription(int code) {
  // The table has 33 entries, so codes 0 to 32 index it directly; for example, 9 gives "Failed
  // changing port setting." and 32 gives the application error text.
  if (code >= 0 && code < static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0]))) {
    return kTexts[code];
  }
  // Codes 33 to 39, negative codes such as -1 and any unlisted number find no match here and fall
  // through to the fallback; 40 is found in this list.
  for (const LaterText& later : kLaterTexts) {
    if (later.code == code) return later.text;
  }
  return "Could not define result\n";
}
