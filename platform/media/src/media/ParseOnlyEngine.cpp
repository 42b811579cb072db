// The engine of builds without libavcodec: it reads the stream's structure
// (sequence parameter sets for the picture size and crop, slice headers for
// picture starts) and gives one flat grey picture per coded picture, with
// the time of the input that carried it. Sizes, counts, times and the end of
// stream behave as with real decoding; the pixels do not.

#include <string>

#include <deque>
#include <vector>

#include "media/DecodeEngine.h"
#include "media/StreamInfo.h"

namespace android {

namespace {

class ParseOnlyEngine : public DecodeEngine {
 public:
  int feed(const uint8_t* data, size_t size, int64_t timestampUs) override {
    mMarks.push_back(Mark{mPending.size(), timestampUs});
    mPending.insert(mPending.end(), data, data + size);
    scan(false);
    return 0;
  }

  void drain() override {
    scan(true);
    finishPicture();
  }

  bool nextPicture(Picture* out) override {
    if (mReady.empty()) return false;
    *out = mReady.front();
    mReady.pop_front();
    return true;
  }

  void reset() override {
    flush();
    mHaveSequence = false;
  }

  void flush() override {
    mPending.clear();
    mMarks.clear();
    mReady.clear();
    mInPicture = false;
  }

 private:
  // Handles every complete NAL unit in mPending (at the end of the stream
  // also the last one).
  void scan(bool atEnd) {
    for (;;) {
      size_t first = findStart(0);
      if (first == std::string::npos) return;
      size_t next = findStart(first + 3);
      if (next == std::string::npos && !atEnd) {
        endPictureAtBoundary(first);
        return;
      }
      size_t end = next == std::string::npos ? mPending.size() : next;
      nal(&mPending[first + 3], end - first - 3, timeAt(first));
      mPending.erase(mPending.begin(), mPending.begin() + (long)end);
      dropMarks(end);
      if (next == std::string::npos) return;
    }
  }

  // A unit still arriving may already show that the current picture is
  // complete: a parameter set, SEI, delimiter or a picture's first slice
  // starts the next access unit. Seeing its header is enough (the same
  // latency as a real decoder's parser).
  void endPictureAtBoundary(size_t start) {
    if (start + 4 >= mPending.size()) return;
    int type = mPending[start + 3] & 0x1f;
    bool firstSlice = (type == 1 || type == 5) && (mPending[start + 4] & 0x80);
    if (firstSlice || (type >= 6 && type <= 9)) finishPicture();
  }

  // Time of the input that carried byte `offset` of mPending.
  int64_t timeAt(size_t offset) const {
    int64_t t = 0;
    for (const Mark& m : mMarks) {
      if (m.offset > offset) break;
      t = m.time;
    }
    return t;
  }

  // Forgets the first `n` bytes' marks (keeping the one covering byte n).
  void dropMarks(size_t n) {
    int64_t t = timeAt(n);
    while (!mMarks.empty() && mMarks.front().offset <= n) mMarks.pop_front();
    for (Mark& m : mMarks) m.offset -= n;
    mMarks.push_front(Mark{0, t});
  }

  size_t findStart(size_t from) const {
    for (size_t i = from; i + 3 <= mPending.size(); i++) {
      if (mPending[i] == 0 && mPending[i + 1] == 0 && mPending[i + 2] == 1) return i;
    }
    return std::string::npos;
  }

  void nal(const uint8_t* p, size_t n, int64_t timestampUs) {
    if (n < 1) return;
    int type = p[0] & 0x1f;
    // A parameter set, SEI or delimiter begins the next access unit: the
    // picture before it is complete, at the size it was coded with.
    if (type >= 6 && type <= 9) finishPicture();
    if (n < 2) return;
    if (type == 7) {
      SequenceInfo info;
      if (ParseSequenceParameterSet(p + 1, n - 1, &info)) {
        mSequence = info;
        mHaveSequence = true;
      }
    } else if ((type == 1 || type == 5) && mHaveSequence && (p[1] & 0x80)) {
      finishPicture();
      mInPicture = true;
      mPictureTime = timestampUs;
      mPictureKey = type == 5;
    }
  }

  void finishPicture() {
    if (!mInPicture) return;
    mInPicture = false;
    Picture pic;
    pic.width = mSequence.width;
    pic.height = mSequence.height;
    pic.cropLeft = mSequence.cropLeft;
    pic.cropTop = mSequence.cropTop;
    pic.cropRight = mSequence.cropRight;
    pic.cropBottom = mSequence.cropBottom;
    pic.timestampUs = mPictureTime;
    pic.keyFrame = mPictureKey;
    auto* pixels = new std::vector<uint8_t>((size_t)pic.width * pic.height * 3 / 2, 128);
    pic.hold = std::shared_ptr<void>(pixels, [](void* v) {
      delete static_cast<std::vector<uint8_t>*>(v);
    });
    pic.planes[0] = pixels->data();
    pic.planes[1] = pic.planes[0] + (size_t)pic.width * pic.height;
    pic.planes[2] = pic.planes[1] + (size_t)pic.width * pic.height / 4;
    pic.strides[0] = pic.width;
    pic.strides[1] = pic.strides[2] = pic.width / 2;
    mReady.push_back(pic);
  }

  struct Mark {
    size_t offset;  // first byte of an input in mPending
    int64_t time;
  };

  std::vector<uint8_t> mPending;
  std::deque<Mark> mMarks;
  std::deque<Picture> mReady;
  SequenceInfo mSequence;
  bool mHaveSequence = false;
  bool mInPicture = false;
  bool mPictureKey = false;
  int64_t mPictureTime = 0;
};

}  // namespace

std::unique_ptr<DecodeEngine> DecodeEngine::Create() {
  return std::unique_ptr<DecodeEngine>(new ParseOnlyEngine());
}

bool DecodeEngine::DecodesPixels() { return false; }

}  // namespace android

extern "C" int platform_media_decodes_pixels() { return 0; }
