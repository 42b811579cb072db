// MP4 and MKV through libavformat, converted to Annex-B by h264_mp4toannexb.

#include "ContainerDemuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <string.h>

#include "ClipInput.h"

namespace {

// Fills the zeroed buffer with libav's text for a negative error code, which is copied into the
// returned string.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof(text));
  return text;
}

// "MP4", "MKV", or null for a format this tool does not take.
const char* KindOf(const AVInputFormat* format) {
  if (format == nullptr || format->name == nullptr) return nullptr;
  // Matches substrings of the demuxer's short name, so a comma-separated list of names that
  // includes mov or mp4 counts as MP4.
  if (strstr(format->name, "mp4") != nullptr || strstr(format->name, "mov") != nullptr) {
    return "MP4";
  }
  if (strstr(format->name, "matroska") != nullptr) return "MKV";
  return nullptr;
}

// "hevc video, aac audio" for the error line of a file without H.264.
std::string DescribeTracks(const AVFormatContext* ctx) {
  std::string tracks;
  for (unsigned i = 0; i < ctx->nb_streams; i++) {
    const AVCodecParameters* par = ctx->streams[i]->codecpar;
    const char* type = av_get_media_type_string(par->codec_type);
    if (!tracks.empty()) tracks += ", ";
    // A track whose media type has no name is listed as data.
    tracks += std::string(avcodec_get_name(par->codec_id)) + " " + (type ? type : "data");
  }
  return tracks.empty() ? "no tracks" : "tracks: " + tracks;
}

// Reads packets of one track from format_, pushes them into filter_ and hands out what the filter
// returns. packet_ is reused both for reading and for receiving, so every use unrefs it before the
// next.
class AvDemuxer : public ContainerDemuxer {
 public:
  ~AvDemuxer() override {
    av_packet_free(&packet_);
    av_bsf_free(&filter_);
    avformat_close_input(&format_);
  }

  bool Start(const std::string& path, std::string* error);
  bool Next(AccessUnit* unit, std::string* error) override;
  const char* kind() const override { return kind_; }
  int width() const override { return width_; }
  int height() const override { return height_; }

 private:
  // Feeds the filter one more packet of the track (null at the end of the
  // file); false once nothing is left to feed.
  bool Feed(std::string* error);

  AVFormatContext* format_ = nullptr;
  AVBSFContext* filter_ = nullptr;
  AVPacket* packet_ = nullptr;
  // Index of the chosen H.264 stream in format_; -1 until Start finds one.
  int track_ = -1;
  // Set once the end of file was reached and the filter got its null flush packet; Feed does
  // nothing after that.
  bool flushed_ = false;
  // Carried forward to a packet that has neither pts nor dts.
  long long lastTimestampUs_ = 0;
  const char* kind_ = "";
  int width_ = 0;
  int height_ = 0;
};

bool AvDemuxer::Start(const std::string& path, std::string* error) {
  // Sets libav's log level for the whole process, so only its error messages are printed.
  av_log_set_level(AV_LOG_ERROR);
  int rc = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
  if (rc < 0) {
    *error = path + ": not a video file (libavformat: " + AvError(rc) + "); " +
             kExpectedInput;
    return false;
  }
  // Decided from the demuxer libavformat chose by probing, not from the file name.
  kind_ = KindOf(format_->iformat);
  if (kind_ == nullptr) {
    const char* name = format_->iformat->long_name ? format_->iformat->long_name
                                                   : format_->iformat->name;
    *error = path + " is " + name + "; " + kExpectedInput;
    return false;
  }
  rc = avformat_find_stream_info(format_, nullptr);
  if (rc < 0) {
    *error = path + ": cannot read the " + kind_ + " file's tracks (" + AvError(rc) + "); " +
             kExpectedInput;
    return false;
  }
  // Takes the first H.264 video stream; packets of every other track are dropped in Feed.
  for (unsigned i = 0; i < format_->nb_streams; i++) {
    const AVCodecParameters* par = format_->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && par->codec_id == AV_CODEC_ID_H264) {
      track_ = static_cast<int>(i);
      break;
    }
  }
  if (track_ < 0) {
    *error = path + " (" + kind_ + ") has no H.264 video track (" + DescribeTracks(format_) +
             "); the decoder takes H.264 only";
    return false;
  }
  AVStream* stream = format_->streams[track_];
  width_ = stream->codecpar->width;
  height_ = stream->codecpar->height;
  const AVBitStreamFilter* bsf = av_bsf_get_by_name("h264_mp4toannexb");
  if (bsf == nullptr || av_bsf_alloc(bsf, &filter_) < 0 ||
      avcodec_parameters_copy(filter_->par_in, stream->codecpar) < 0) {
    *error = "libavcodec has no h264_mp4toannexb filter to read " + path + " with";
    return false;
  }
  // Next rescales with the filter's output time base, so the input time base has to be set before
  // av_bsf_init.
  filter_->time_base_in = stream->time_base;
  rc = av_bsf_init(filter_);
  if (rc < 0) {
    *error = path + ": the H.264 track's parameter sets are unreadable (" + AvError(rc) + ")";
    return false;
  }
  packet_ = av_packet_alloc();
  // A failed allocation returns false with *error left unchanged.
  return packet_ != nullptr;
}

bool AvDemuxer::Feed(std::string* error) {
  if (flushed_) return false;
  for (;;) {
    // Each pass reads one packet; packets of other tracks are released and skipped, so a call ends
    // after one track packet, the end of file, or an error.
    int rc = av_read_frame(format_, packet_);
    if (rc == AVERROR_EOF) {
      flushed_ = true;
      // The null packet makes the filter drain; whatever it still holds comes out of
      // av_bsf_receive_packet until AVERROR_EOF.
      av_bsf_send_packet(filter_, nullptr);
      return true;
    }
    if (rc < 0) {
      *error = "reading the " + std::string(kind_) + " file failed: " + AvError(rc);
      return false;
    }
    if (packet_->stream_index != track_) {
      av_packet_unref(packet_);
      continue;
    }
    rc = av_bsf_send_packet(filter_, packet_);  // takes the packet's data
    av_packet_unref(packet_);
    if (rc < 0) {
      *error = "h264_mp4toannexb refused a packet: " + AvError(rc);
      return false;
    }
    return true;
  }
}

bool AvDemuxer::Next(AccessUnit* unit, std::string* error) {
  for (;;) {
    // Asks for output first; EAGAIN means the filter wants input, so one more packet is fed and
    // the receive is tried again.
    int rc = av_bsf_receive_packet(filter_, packet_);
    if (rc == 0) break;
    if (rc == AVERROR(EAGAIN)) {
      if (!Feed(error)) return false;
      continue;
    }
    // AVERROR_EOF after the flush is the normal end and leaves *error as it is; a failing Feed has
    // already set it.
    if (rc != AVERROR_EOF) *error = "h264_mp4toannexb failed: " + AvError(rc);
    return false;
  }
  unit->bytes.assign(packet_->data, packet_->data + packet_->size);
  // Presentation time is preferred; decoding time stands in when it is missing.
  const int64_t when = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
  if (when != AV_NOPTS_VALUE) {
    // Converts to microseconds: in a 1/12800 time base, pts 512 becomes 40000 µs.
    lastTimestampUs_ = av_rescale_q(when, filter_->time_base_out, AVRational{1, 1000000});
  }
  unit->timestampUs = lastTimestampUs_;
  av_packet_unref(packet_);
  return true;
}

}  // namespace

bool ContainerDemuxer::Available() { return true; }

std::unique_ptr<ContainerDemuxer> ContainerDemuxer::Open(const std::string& path,
                                                         std::string* error) {
  std::unique_ptr<AvDemuxer> demuxer(new AvDemuxer);
  // On failure the error stays in *error and the partly set up demuxer is destroyed with its
  // unique_ptr.
  if (!demuxer->Start(path, error)) return nullptr;
  return demuxer;
}

bool ContainerDemuxer::ProbeAnnexBSize(const std::string& path, int* width, int* height) {
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* format = nullptr;
  // Forces the raw h264 demuxer instead of probing; reading stream info parses the parameter sets
  // for the picture size.
  if (avformat_open_input(&format, path.c_str(), av_find_input_format("h264"), nullptr) < 0) {
    return false;
  }
  bool found = false;
  if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams > 0) {
    *width = format->streams[0]->codecpar->width;
    *height = format->streams[0]->codecpar->height;
    // Both dimensions must be positive; on false the outputs may still hold what was read, which
    // ClipInput overwrites with 0.
    found = *width > 0 && *height > 0;
  }
  avformat_close_input(&format);
  return found;
}
