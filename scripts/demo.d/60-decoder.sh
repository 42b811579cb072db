#!/bin/bash
# Hardware video decoder: a clip decoded through libFrama16 onto a stand-in
# window (contact sheet PNG, frame rate), the decoder's diagnostics lines as
# the framalog server prints them, then the same clip through libFrama9.
set -uo pipefail
BUILD="${BUILD:-$ROOT/build/host}"
OUT="$BUILD/demo-decoder"
mkdir -p "$OUT"
for f in bin/frama_demo bin/framalog lib/libFrama16.so lib/libFrama9.so; do
  if [[ ! -e "$BUILD/$f" ]]; then
    echo "decoder demo: $BUILD/$f is missing (build the host tree first)" >&2
    exit 1
  fi
done
export LD_LIBRARY_PATH="$BUILD/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export PLATFORM_LOG_STDERR=0

CLIP="$OUT/clip-320x240.h264"
if [[ ! -s "$CLIP" ]]; then
  ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 50 \
    -c:v libx264 -profile:v high -bf 0 -g 25 -f h264 "$CLIP" || exit 1
fi

# The decoder log server, listening while both runs send their datagrams.
"$BUILD/bin/framalog" -i 4000 > "$OUT/framalog.txt" 2> "$OUT/framalog.err" &
LOGPID=$!
sleep 0.3

echo "--- libFrama16 (native window) ---"
"$BUILD/bin/frama_demo" "$BUILD/lib/libFrama16.so" "$CLIP" "$OUT/sheet-frama16.png" 320 240
echo
echo "--- libFrama9 (OMX renderer) ---"
"$BUILD/bin/frama_demo" "$BUILD/lib/libFrama9.so" "$CLIP" "$OUT/sheet-frama9.png" 320 240
wait $LOGPID

echo
echo "--- diagnostics through framalog ($(wc -l < "$OUT/framalog.txt") lines; a few of them) ---"
grep -m 12 -E 'QUERY|Component found|initV2|ALLOCATE|EXECUTING|allocating|FILL OUTPUT' "$OUT/framalog.txt"
echo "..."
grep -E 'Performance' "$OUT/framalog.txt"
grep -m 3 -E 'mFrameIsLast|COMPLETE$' "$OUT/framalog.txt"
echo
echo "contact sheets: $OUT/sheet-frama16.png $OUT/sheet-frama9.png"
