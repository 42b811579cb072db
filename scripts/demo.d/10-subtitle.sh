#!/bin/bash
# Subtitle bridge: a caption frame goes from the shared buffer file into a
# gallery bitmap through libpiclet in a real JVM; its log lines are shown
# logcat-style and the resulting bitmap is saved as a PNG.
set -euo pipefail
. "$(dirname "$0")/lib/check.sh"
demo_shows "libpiclet copies a caption from the shared buffer file into a bitmap (JVM)"
root="$(mktemp -d /tmp/handset-demo-XXXXXX)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$BUILD/demo"
java="${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}/bin/java"
status=0
HANDSET_ROOT="$root" LD_PRELOAD="$BUILD/lib/libhandset_sandbox.so" \
  "$java" -cp "$BUILD/java/subtitle_demo.jar:$BUILD/java/subtitle_helper.jar:$BUILD/java/android_stubs.jar" \
  -Djava.library.path="$BUILD/lib" SubtitleDemo "$root" "$BUILD/demo/subtitle.png" | tee "$root/out" || status=$?
demo_check "the bitmap after both copies matches the rendered caption" \
  grep -q '^bitmap after both copies matches the rendered caption' "$root/out"
demo_check "the subtitle demo exits 0" test "$status" -eq 0
demo_picture "$BUILD/demo/subtitle.png" "the caption as the gallery bitmap holds it"
