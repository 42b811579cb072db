// Decoding with libavcodec: the H.264 parser cuts whatever arrives into
// access units (keeping each one's time), the decoder turns them into
// pictures. Cropping is left to the reader, so a picture keeps its decoded
// size and carries its visible rectangle.

#include <deque>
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
    const uint8_t* data = mPadded.data();
    int result = 0;
    while (size > 0) {
      uint8_t* out = nullptr;
      int outSize = 0;
      int used = av_parser_parse2(mParser, mCtx, &out, &outSize, data, (int)size, timestampUs,
                                  AV_NOPTS_VALUE, 0);
      if (used < 0) return -1;
      data += used;
      size -= (size_t)used;
      if (outSize > 0 && decode(out, outSize, mParser->pts) != 0) result = -1;
    }
    return result;
  }

  void drain() override {
    if (!mCtx) return;
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(mParser, mCtx, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (outSize > 0) decode(out, outSize, mParser->pts);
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

 private:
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
    mReady.clear();
  }

  int decode(const uint8_t* data, int size, int64_t pts) {
    mPacket->data = const_cast<uint8_t*>(data);
    mPacket->size = size;
    mPacket->pts = pts;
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
      p.timestampUs = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp
                                                                     : frame->pts;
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
};

}  // namespace

std::unique_ptr<DecodeEngine> DecodeEngine::Create() {
  return std::unique_ptr<DecodeEngine>(new AvcodecEngine());
}

bool DecodeEngine::DecodesPixels() { return true; }

}  // namespace android

extern "C" int platform_media_decodes_pixels() { return 1; }
