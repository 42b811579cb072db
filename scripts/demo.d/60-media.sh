#!/bin/bash
# The media platform stand-in: an emulated hardware H.264 decoder behind the
# OMX service decodes clips made with ffmpeg onto stand-in windows; every
# shown frame is checked against ffmpeg's framemd5.
set -euo pipefail
. "$(dirname "$0")/lib/check.sh"
demo_shows "the OMX stand-in decodes clips onto a window and a renderer, frames checked against ffmpeg"
out="$BUILD/media-demo"
mkdir -p "$out"
status=0
PLATFORM_LOG_STDERR=0 "$BUILD/bin/media_demo" "$out" | tee "$out/demo.txt" || status=$?
echo
# Each clip ends with "N of N shown frames equal ffmpeg's".
all_frames_equal() {
  awk '/ shown frames equal ffmpeg.s/ { clips++; if ($1 != $3 || $1 == 0) bad = 1 }
       END { exit !(clips == 2 && !bad) }' "$out/demo.txt"
}
demo_check "every shown frame of both clips equals ffmpeg's" all_frames_equal
demo_check "the media demo exits 0" test "$status" -eq 0
demo_picture "$out/window-contact-sheet.png" "320x240 clip shown through window buffers"
demo_picture "$out/renderer-contact-sheet.png" "1280x720 clip shown through the OMX renderer"
