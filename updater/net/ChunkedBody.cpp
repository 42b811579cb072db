#include "net/ChunkedBody.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The position of the "\r\n" ending the line that starts at `pos`, or -1
// when the body holds no such line end.
long LineEnd(const char* data, long length, long pos) {
  for (long i = pos; i + 1 < length; ++i) {
    if (data[i] == '\r' && data[i + 1] == '\n') return i;
  }
  return -1;
}

}  // namespace

ChunkedResult WalkChunkedBody(const char* data, int length, std::string* out) {
  if (data == nullptr || length <= 0) return kChunkedCutShort;
  const long total = length;
  long pos = 0;
  for (;;) {
    long end = LineEnd(data, total, pos);
    // The size: at least one hex digit, then the line end or an extension.
    long size = 0;
    long i = pos;
    long stop = end < 0 ? total : end;
    for (; i < stop; ++i) {
      int v = HexValue(data[i]);
      if (v < 0) break;
      // A chunk larger than any body the engine can hold.
      if (size > (0x7fffffffL >> 4)) return kChunkedMalformed;
      size = size * 16 + v;
    }
    bool sizeEnds = i < stop && (data[i] == ';' || data[i] == ' ' || data[i] == '\t');
    // Without a line end yet, a lone "\r" at the very end may start one.
    bool lineStarts = end < 0 && i == total - 1 && data[i] == '\r';
    if (i < stop && !sizeEnds && !lineStarts) return kChunkedMalformed;
    if (end < 0) return kChunkedCutShort;
    if (i == pos) return kChunkedMalformed;
    pos = end + 2;
    if (size == 0) break;
    if (size > total - pos) return kChunkedCutShort;
    if (out != nullptr) out->append(data + pos, static_cast<size_t>(size));
    pos += size;
    if (total - pos < 2) {
      if (total - pos == 1 && data[pos] != '\r') return kChunkedMalformed;
      return kChunkedCutShort;
    }
    if (data[pos] != '\r' || data[pos + 1] != '\n') return kChunkedMalformed;
    pos += 2;
  }
  // Trailer lines, then the empty line that ends the body.
  for (;;) {
    long end = LineEnd(data, total, pos);
    if (end < 0) return kChunkedCutShort;
    bool empty = end == pos;
    pos = end + 2;
    if (empty) break;
  }
  return pos == total ? kChunkedComplete : kChunkedMalformed;
}

ChunkedResult ChunkedDecoder::Feed(const char* data, int length, std::string* content) {
  for (int i = 0; i < length && state_ != kDone && state_ != kBad; ++i) {
    char c = data[i];
    switch (state_) {
      case kSize: {
        int v = HexValue(c);
        if (v >= 0) {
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
        digits_ = false;
        break;
      case kLineStart:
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
  if (state_ == kDone) return kChunkedComplete;
  if (state_ == kBad) return kChunkedMalformed;
  return kChunkedCutShort;
}
