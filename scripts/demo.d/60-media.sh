#!/bin/bash
# The media platform stand-in: an emulated hardware H.264 decoder behind the
# OMX service decodes clips made with ffmpeg onto stand-in windows; every
# shown frame is checked against ffmpeg's framemd5.
set -euo pipefail
out="$BUILD/media-demo"
mkdir -p "$out"
PLATFORM_LOG_STDERR=0 "$BUILD/bin/media_demo" "$out"
