// A build without libavformat: Annex-B input only.

#include "ContainerDemuxer.h"

#include "ClipInput.h"

// Makes ClipInput::ReadsContainers report that MP4 and MKV are not read.
bool ContainerDemuxer::Available() { return false; }

// ClipInput calls this only for input without a start code, so the error line says exactly that.
std::unique_ptr<ContainerDemuxer> ContainerDemuxer::Open(const std::string& path,
                                                         std::string* error) {
  *error = path +
           " is not an Annex-B H.264 stream (it does not begin with a start code), and this "
           "build reads no MP4 or MKV (built without libavformat)";
  return nullptr;
}

// Leaves the outputs untouched; ClipInput then sets the size to 0.
bool ContainerDemuxer::ProbeAnnexBSize(const std::string&, int*, int*) { return false; }
