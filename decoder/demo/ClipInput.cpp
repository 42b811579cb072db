/*
 * Opens a clip by reading its first four bytes: a start code sends it down the Annex-B path, and
 * anything else goes to ContainerDemuxer. The Annex-B path reads every access unit into memory up
 * front and accepts the file only if some unit holds a slice. Next then either forwards to the
 * demuxer, which sets error_ on failure, or hands out the stored units in order with times it
 * makes up itself.
 */
#include "ClipInput.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "ContainerDemuxer.h"
#include "media_testing/Clips.h"

// Defined here but declared in ContainerDemuxer.h, so the demuxer's error lines end with the same
// wording.
const char kExpectedInput[] =
    "expected H.264 as an Annex-B elementary stream (.h264), or an MP4 or MKV file with an "
    "H.264 video track";

namespace {

// Annex-B input begins with a start code (00 00 01, or 00 00 00 01).
bool BeginsWithStartCode(const std::vector<uint8_t>& b) {
  if (b.size() >= 3 && b[0] == 0 && b[1] == 0 && b[2] == 1) return true;
  return b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 1;
}

// Whether an access unit holds a coded picture (a slice NAL unit).
bool HoldsPicture(const std::vector<uint8_t>& unit) {
  // Looks for three-byte start codes only; a four-byte one still matches at its last three bytes.
  // The i + 3 bound keeps the NAL header byte in range, and its low five bits are the type (1
  // non-IDR slice, 5 IDR slice).
  for (size_t i = 0; i + 3 < unit.size(); i++) {
    if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) {
      const int type = unit[i + 3] & 0x1f;
      if (type == 1 || type == 5) return true;
    }
  }
  return false;
}

}  // namespace

ClipInput::ClipInput() {}
ClipInput::~ClipInput() {}

bool ClipInput::ReadsContainers() { return ContainerDemuxer::Available(); }

bool ClipInput::Open(const std::string& path, std::string* error) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = "cannot read " + path + ": " + strerror(errno);
    return false;
  }
  std::vector<uint8_t> head(4);
  // Shrinks to what fread returned, so a two-byte file leaves size 2 and neither start-code test
  // reads past it.
  head.resize(fread(head.data(), 1, head.size(), f));
  fclose(f);
  if (head.empty()) {
    *error = path + " is empty; " + kExpectedInput;
    return false;
  }
  if (BeginsWithStartCode(head)) return OpenAnnexB(path, error);
  demuxer_ = ContainerDemuxer::Open(path, error);
  if (demuxer_ == nullptr) return false;
  kind_ = demuxer_->kind();
  width_ = demuxer_->width();
  height_ = demuxer_->height();
  return true;
}

bool ClipInput::OpenAnnexB(const std::string& path, std::string* error) {
  units_ = media_testing::ReadAccessUnits(path);
  bool pictures = false;
  for (const std::vector<uint8_t>& unit : units_) {
    if (HoldsPicture(unit)) {
      pictures = true;
      break;
    }
  }
  if (!pictures) {
    *error = path + " begins like an Annex-B stream but holds no H.264 picture (no slice NAL "
             "unit after a start code); " + kExpectedInput;
    return false;
  }
  kind_ = "Annex-B";
  // A failed probe may already have written one dimension, so both are zeroed to mean no declared
  // size.
  if (!ContainerDemuxer::ProbeAnnexBSize(path, &width_, &height_)) width_ = height_ = 0;
  return true;
}

bool ClipInput::Next(AccessUnit* unit) {
  if (demuxer_ != nullptr) return demuxer_->Next(unit, &error_);
  if (next_ >= units_.size()) return false;
  // The swap moves the bytes out without copying; the stored slot is left with the caller's
  // previous buffer.
  unit->bytes.swap(units_[next_++]);
  // An elementary stream has no times: 25 frames a second.
  unit->timestampUs = nextTimestampUs_;
  // Starting at 0, the units get 0, 40000, 80000 µs and so on.
  nextTimestampUs_ += 40000;
  return true;
}
