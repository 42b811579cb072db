#ifndef DECODER_DEMO_CLIPINPUT_H
#define DECODER_DEMO_CLIPINPUT_H

// The access units of an H.264 clip as the decoder takes them: Annex-B
// (each unit begins with a start code, parameter sets travel in-band before
// the picture that needs them), in decoding order, each with a presentation
// time in microseconds.
//
// Reads an Annex-B elementary stream itself. MP4 and MKV files are demuxed
// with libavformat and their length-prefixed units turned into Annex-B by
// the h264_mp4toannexb bitstream filter (only in builds with libavformat;
// see ClipInput::ReadsContainers). Nothing of this reaches the decoder
// libraries: they take Annex-B only.

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

class ContainerDemuxer;

struct AccessUnit {
  std::vector<uint8_t> bytes;
  long long timestampUs = 0;
};

class ClipInput {
 public:
  ClipInput();
  ~ClipInput();
  ClipInput(const ClipInput&) = delete;
  ClipInput& operator=(const ClipInput&) = delete;

  // Whether this build reads MP4 and MKV (it was linked with libavformat).
  static bool ReadsContainers();

  // Opens `path`. False with one line in *error that names the problem and
  // what the tool expected (for instance the tracks an MP4 holds when none
  // is H.264).
  bool Open(const std::string& path, std::string* error);

  // The next access unit in decoding order. False at the end of the clip,
  // or on a read error, which error() then describes.
  bool Next(AccessUnit* unit);
  const std::string& error() const { return error_; }

  // "Annex-B", "MP4" or "MKV".
  const char* kind() const { return kind_; }
  // The picture size the input declares; 0 when it declares none.
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  bool OpenAnnexB(const std::string& path, std::string* error);

  std::vector<std::vector<uint8_t>> units_;  // Annex-B input, already cut
  size_t next_ = 0;
  long long nextTimestampUs_ = 0;
  std::unique_ptr<ContainerDemuxer> demuxer_;  // MP4 and MKV
  std::string error_;
  const char* kind_ = "";
  int width_ = 0;
  int height_ = 0;
};

#endif
