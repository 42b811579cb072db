#!/bin/bash
# Hardware video decoder: a clip decoded through libFrama16 onto a stand-in
# window (contact sheet PNG, frame rate), the decoder's diagnostics lines as
# the framalog server prints them, then the same clip through libFrama9.
set -uo pipefail
BUILD="${BUILD:-$ROOT/build/host}"
# framalog listens on the decoders' fixed port: a network namespace of our
# own keeps it apart from anything else on the machine.
if [[ -z "${DECODER_DEMO_NETNS:-}" ]] && unshare -n true 2>/dev/null; then
  DECODER_DEMO_NETNS=1 exec "$ROOT/scripts/netns-run" "$0" "$@"
fi
. "$(dirname "$0")/lib/check.sh"
demo_shows "libFrama16 and libFrama9 decode a clip onto stand-in windows, frames checked against ffmpeg"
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
    -c:v libx264 -profile:v high -bf 0 -g 25 -f h264 "$CLIP" || demo_fail "ffmpeg makes the test clip"
fi

# The decoder log server, listening while both runs send their datagrams.
"$BUILD/bin/framalog" > "$OUT/framalog.txt" 2> "$OUT/framalog.err" &
LOGPID=$!
demo_wait 30 "framalog listens for the decoders' diagnostics" \
  demo_line_has "$OUT/framalog.err" '^framalog: listening on'

echo "--- libFrama16 (native window) ---"
"$BUILD/bin/frama_demo" --force "$BUILD/lib/libFrama16.so" "$CLIP" "$OUT/sheet-frama16.png" 320 240
status16=$?
echo
echo "--- libFrama9 (OMX renderer) ---"
"$BUILD/bin/frama_demo" --force "$BUILD/lib/libFrama9.so" "$CLIP" "$OUT/sheet-frama9.png" 320 240
status9=$?
# Both runs are over, so every datagram they sent waits in framalog's
# socket; stop it once it has read them all.
read_all() { ss -Hunl 'sport = :10003' | awk '{ q = $2 } END { exit !(NR == 1 && q == 0) }'; }
demo_wait 30 "framalog reads every diagnostics datagram" read_all
kill -TERM "$LOGPID"
wait "$LOGPID"

echo
echo "--- diagnostics through framalog ($(wc -l < "$OUT/framalog.txt") lines; a few of them) ---"
grep -m 12 -E 'QUERY|Component found|initV2|ALLOCATE|EXECUTING|allocating|FILL OUTPUT' "$OUT/framalog.txt"
echo "..."
grep -E 'Performance' "$OUT/framalog.txt"
grep -m 3 -E 'mFrameIsLast|COMPLETE$' "$OUT/framalog.txt"
echo
echo "contact sheets: $OUT/sheet-frama16.png $OUT/sheet-frama9.png"
echo
demo_check "every frame libFrama16 shows equals ffmpeg's" test "$status16" -eq 0
demo_check "every frame libFrama9 shows equals ffmpeg's" test "$status9" -eq 0
demo_check "framalog prints the decoders' diagnostics" grep -q 'Component found' "$OUT/framalog.txt"
demo_picture "$OUT/sheet-frama16.png" "libFrama16's shown frames (native window)"
demo_picture "$OUT/sheet-frama9.png" "libFrama9's shown frames (OMX renderer)"
