/*
 * Decodes an HTTP chunked body with a byte-by-byte state machine whose state survives across Feed
 * calls, so the body may arrive in any number of pieces. A size line holds hex digits, then an
 * optional extension after ';' or a blank, then CRLF; data is copied in blocks; a size of zero
 * leads into trailer lines, which end with an empty line. WalkChunkedBody decodes a whole body in
 * one call and refuses any bytes after its end.
 */
#include "net/ChunkedBody.h"

#include "net/HexDigit.h"

ChunkedResult ChunkedDecoder::Feed(const char* data, int length, std::string* content, int* used) {
  int i = 0;
  for (; i < length && state_ != kDone && state_ != kBad; ++i) {
    char c = data[i];
    switch (state_) {
      case kSize: {
        int v = HexValue(c);
        if (v >= 0) {
          // Before a digit is added, size_ must be at most 0x7ffffff, so size_*16+15 stays within
          // 0x7fffffff. After seven digits of "80000000", size_ is 0x8000000, so the eighth digit
          // is refused.
          if (size_ > (0x7fffffffL >> 4)) {
            state_ = kBad;
            break;
          }
          size_ = size_ * 16 + v;
          digits_ = true;
        } else if (c == '\r') {
          // A size line without digits is refused once it is complete.
          state_ = kSizeLf;
        } else if (c == ';' || c == ' ' || c == '\t') {
          state_ = kExtension;
        } else {
          state_ = kBad;
        }
        break;
      }
      case kSizeLf:
        // CRLF without digits is malformed; a zero size moves on to the trailer section.
        state_ = c != '\n' || !digits_ ? kBad : size_ == 0 ? kLineStart : kData;
        break;
      case kExtension:
        if (c == '\r') state_ = kExtensionLf;
        break;
      case kExtensionLf:
        if (c == '\n') {
          state_ = !digits_ ? kBad : size_ == 0 ? kLineStart : kData;
        } else if (c != '\r') {
          state_ = kExtension;
        }
        break;
      case kData: {
        // Takes the lesser of the input left and the chunk left; `i` moves by take-1 because the
        // loop's ++i adds the last one.
        long take = length - i < size_ ? length - i : size_;
        if (content != nullptr) content->append(data + i, static_cast<size_t>(take));
        size_ -= take;
        i += static_cast<int>(take) - 1;
        if (size_ == 0) state_ = kDataCr;
        break;
      }
      case kDataCr:
        state_ = c == '\r' ? kDataLf : kBad;
        break;
      case kDataLf:
        state_ = c == '\n' ? kSize : kBad;
        // Resets the digit flag for the next size line; size_ is already 0 here.
        digits_ = false;
        break;
      case kLineStart:
        // A CR here begins the final empty line; any other byte begins a trailer line.
        state_ = c == '\r' ? kFinalLf : kTrailer;
        break;
      case kFinalLf:
        state_ = c == '\n' ? kDone : c == '\r' ? kTrailerLf : kTrailer;
        break;
      case kTrailer:
        if (c == '\r') state_ = kTrailerLf;
        break;
      case kTrailerLf:
        if (c == '\n') {
          state_ = kLineStart;
        } else if (c != '\r') {
          state_ = kTrailer;
        }
        break;
      case kDone:
      case kBad:
        break;
    }
  }
  // After kDone, `i` is just past the final LF, so `used` excludes any bytes that follow.
  if (used != nullptr) *used = i;
  if (state_ == kDone) return kChunkedComplete;
  if (state_ == kBad) return kChunkedMalformed;
  return kChunkedCutShort;
}

ChunkedResult WalkChunkedBody(const char* data, int length, std::string* out) {
  // Null or empty input cannot be complete, so it counts as cut short.
  if (data == nullptr || length <= 0) return kChunkedCutShort;
  ChunkedDecoder decoder;
  int used = 0;
  ChunkedResult result = decoder.Feed(data, length, out, &used);
  // "0\r\n\r\nX" completes after 5 of its 6 bytes and is therefore malformed.
  if (result == kChunkedComplete && used != length) return kChunkedMalformed;
  return result;
}
