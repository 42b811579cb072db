/*
 * Declares the MIME type strings that name one raw and three compressed video formats; each
 * comment gives the string's text.
 */
#ifndef PLATFORM_MEDIA_STAGEFRIGHT_MEDIADEFS_H
#define PLATFORM_MEDIA_STAGEFRIGHT_MEDIADEFS_H

namespace android {

extern const char* MEDIA_MIMETYPE_VIDEO_RAW;    // "video/raw"
extern const char* MEDIA_MIMETYPE_VIDEO_AVC;    // "video/avc"
extern const char* MEDIA_MIMETYPE_VIDEO_MPEG4;  // "video/mp4v-es"
extern const char* MEDIA_MIMETYPE_VIDEO_H263;   // "video/3gpp"

}  // namespace android

#endif
