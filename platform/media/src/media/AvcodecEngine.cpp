// Decoding with libavcodec: the H.264 parser cuts whatever arrives into
// access units, the decoder turns them into pictures. Cropping is left to
// the reader, so a picture keeps its decoded size and carries its visible
// rectangle.
//
// Times: every input is a span of the stream's bytes with its own number
// and time. An access unit the parser cuts out belongs to the input in which
// its first byte arrived (the parser's own time-keeping only follows the
// last four inputs, so an access unit sent in many pieces, or damage
// between units, lost its time); the unit goes to the decoder with that
// number as its pts, which the decoder carries through reordering to the
// picture. A picture whose number is unknown takes the time of the unit
// decoded last.

#include <deque>
#include <map>
#include <vector>

#include <android/log.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include "media/DecodeEngine.h"

#define TAG "OMX.vndr.avc"

namespace android {

namespace {

class AvcodecEngine : public DecodeEngine {
 public:
  AvcodecEngine() { open(); }
  ~AvcodecEngine() override { close(); }

  int feed(const uint8_t* input, size_t size, int64_t timestampUs) override {
    if (!mCtx) return -1;
    // libavcodec reads past the end of what it is given (its bitstream
    // readers fetch whole words), so the bytes are handed over from a copy
    // with zeroed padding, never straight from the client's buffer.
    mPadded.assign(input, input + size);
    mPadded.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    rememberInput(size, timestampUs);
    const uint8_t* data = mPadded.data();
    int result = 0;
    while (size > 0) {
      uint8_t* out = nullptr;
      int outSize = 0;
      int used = av_parser_parse2(mParser, mCtx, &out, &outSize, data, (int)size, AV_NOPTS_VALUE,
                                  AV_NOPTS_VALUE, 0);
      if (used < 0) return -1;
      data += used;
      size -= (size_t)used;
      if (outSize > 0 && decode(out, outSize, inputAt(mParser->frame_offset)) != 0) result = -1;
    }
    return result;
  }

  void drain() override {
    if (!mCtx) return;
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(mParser, mCtx, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (outSize > 0) decode(out, outSize, inputAt(mParser->frame_offset));
    avcodec_send_packet(mCtx, nullptr);
    receive();
  }

  bool nextPicture(Picture* out) override {
    if (mReady.empty()) return false;
    *out = mReady.front();
    mReady.pop_front();
    return true;
  }

  void reset() override {
    close();
    open();
  }

  void flush() override {
    if (!mCtx) return;
    // The decoder keeps its parameter sets and drops its pictures; the
    // parser, which holds a part of an access unit, starts again.
    avcodec_flush_buffers(mCtx);
    av_parser_close(mParser);
    mParser = av_parser_init(AV_CODEC_ID_H264);
    if (!mParser) close();
    forgetInputs();
  }

 private:
  struct Input {
    int64_t start;  // stream offset of its first byte
    int64_t number;
  };
  // Inputs and times kept: far more than the decoder can hold back.
  static const size_t kInputsKept = 256;

  void rememberInput(size_t size, int64_t timestampUs) {
    const int64_t number = mNextInput++;
    mInputs.push_back(Input{mStreamBytes, number});
    mTimes[number] = timestampUs;
    mStreamBytes += (int64_t)size;
    while (mInputs.size() > kInputsKept) {
      mTimes.erase(mInputs.front().number);
      mInputs.pop_front();
    }
  }

  // The number of the input holding stream byte `offset`.
  int64_t inputAt(int64_t offset) const {
    if (mInputs.empty()) return AV_NOPTS_VALUE;
    int64_t number = mInputs.front().number;
    for (const Input& in : mInputs) {
      if (in.start > offset) break;
      number = in.number;
    }
    return number;
  }

  int64_t timeOf(int64_t number) const {
    auto it = mTimes.find(number);
    if (it != mTimes.end()) return it->second;
    it = mTimes.find(mLastDecoded);
    return it != mTimes.end() ? it->second : mLastTime;
  }

  void forgetInputs() {
    mInputs.clear();
    mTimes.clear();
    mStreamBytes = 0;
    mReady.clear();
  }

  void open() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    mParser = av_parser_init(AV_CODEC_ID_H264);
    mCtx = codec ? avcodec_alloc_context3(codec) : nullptr;
    mPacket = av_packet_alloc();
    if (!codec || !mParser || !mCtx || !mPacket) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "libavcodec has no H.264 decoder");
      close();
      return;
    }
    mCtx->apply_cropping = 0;
    mCtx->thread_count = 1;
    if (avcodec_open2(mCtx, codec, nullptr) < 0) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "cannot open the H.264 decoder");
      close();
    }
  }

  void close() {
    if (mParser) av_parser_close(mParser);
    mParser = nullptr;
    avcodec_free_context(&mCtx);
    av_packet_free(&mPacket);
    forgetInputs();
  }

  int decode(const uint8_t* data, int size, int64_t input) {
    if (input != AV_NOPTS_VALUE) mLastDecoded = input;
    mPacket->data = const_cast<uint8_t*>(data);
    mPacket->size = size;
    mPacket->pts = input;
    int err = avcodec_send_packet(mCtx, mPacket);
    av_packet_unref(mPacket);
    if (err < 0 && err != AVERROR(EAGAIN)) {
      char text[128];
      av_strerror(err, text, sizeof(text));
      __android_log_print(ANDROID_LOG_WARN, TAG, "cannot decode %d bytes: %s", size, text);
    }
    receive();
    return err < 0 && err != AVERROR(EAGAIN) ? -1 : 0;
  }

  void receive() {
    for (;;) {
      AVFrame* frame = av_frame_alloc();
      if (!frame) return;
      if (avcodec_receive_frame(mCtx, frame) < 0) {
        av_frame_free(&frame);
        return;
      }
      if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) {
        const char* name = av_get_pix_fmt_name((AVPixelFormat)frame->format);
        __android_log_print(ANDROID_LOG_ERROR, TAG, "unsupported picture format %s, dropped",
                            name ? name : "?");
        av_frame_free(&frame);
        continue;
      }
      Picture p;
      p.width = frame->width;
      p.height = frame->height;
      p.cropLeft = (int)frame->crop_left;
      p.cropTop = (int)frame->crop_top;
      p.cropRight = frame->width - (int)frame->crop_right;
      p.cropBottom = frame->height - (int)frame->crop_bottom;
      if (p.cropRight <= p.cropLeft || p.cropBottom <= p.cropTop) {
        p.cropLeft = p.cropTop = 0;
        p.cropRight = p.width;
        p.cropBottom = p.height;
      }
      p.timestampUs = timeOf(frame->pts);
      mLastTime = p.timestampUs;
      p.keyFrame = frame->key_frame != 0;
      for (int i = 0; i < 3; i++) {
        p.planes[i] = frame->data[i];
        p.strides[i] = frame->linesize[i];
      }
      p.hold = std::shared_ptr<void>(frame, [](void* f) {
        AVFrame* fr = static_cast<AVFrame*>(f);
        av_frame_free(&fr);
      });
      mReady.push_back(p);
    }
  }

  AVCodecParserContext* mParser = nullptr;
  AVCodecContext* mCtx = nullptr;
  AVPacket* mPacket = nullptr;
  std::deque<Picture> mReady;
  std::vector<uint8_t> mPadded;  // the bytes of the feed under way
  std::deque<Input> mInputs;     // the last kInputsKept inputs, oldest first
  std::map<int64_t, int64_t> mTimes;  // input number -> time
  int64_t mStreamBytes = 0;
  int64_t mNextInput = 0;
  int64_t mLastDecoded = -1;  // number of the unit handed to the decoder last
  int64_t mLastTime = 0;      // time of the picture given last
};

}  // namespace

std::unique_ptr<DecodeEngine> DecodeEngine::Create() {
  return std::unique_ptr<DecodeEngine>(new AvcodecEngine());
}

bool DecodeEngine::DecodesPixels() { return true; }

}  // namespace android

extern "C" int platform_media_decodes_pixels() { return 1; }
