/*
 * Defines the MIME type strings that name raw and compressed video formats for the media code.
 */
#include <media/stagefright/MediaDefs.h>

namespace android {

const char* MEDIA_MIMETYPE_VIDEO_RAW = "video/raw";
const char* MEDIA_MIMETYPE_VIDEO_AVC = "video/avc";
const char* MEDIA_MIMETYPE_VIDEO_MPEG4 = "video/mp4v-es";
const char* MEDIA_MIMETYPE_VIDEO_H263 = "video/3gpp";

}  // namespace android
