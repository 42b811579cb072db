#ifndef DECODER_DEMO_CONTAINERDEMUXER_H
#define DECODER_DEMO_CONTAINERDEMUXER_H

// The H.264 track of an MP4 or MKV file as Annex-B access units: demuxed by
// libavformat, converted by the h264_mp4toannexb bitstream filter. Built
// from ContainerDemuxer.cpp where libavformat is installed for the target,
// else from ContainerDemuxerNone.cpp, which reads nothing.

#include <memory>
#include <string>

struct AccessUnit;

class ContainerDemuxer {
 public:
  virtual ~ContainerDemuxer() {}

  // False in a build without libavformat.
  static bool Available();
  // A demuxer on the file's first H.264 video track, or null with one line
  // in *error naming what the file is (or holds) and what was expected.
  static std::unique_ptr<ContainerDemuxer> Open(const std::string& path, std::string* error);
  // The picture size an Annex-B elementary stream declares in its first
  // parameter set, as libavformat reads it; false when it cannot tell.
  static bool ProbeAnnexBSize(const std::string& path, int* width, int* height);

  // The next access unit in decoding order; false at the end or on a read
  // error (then with *error set).
  virtual bool Next(AccessUnit* unit, std::string* error) = 0;
  virtual const char* kind() const = 0;  // "MP4" or "MKV"
  virtual int width() const = 0;
  virtual int height() const = 0;
};

// What the tool reads, for error lines.
extern const char kExpectedInput[];

#endif
