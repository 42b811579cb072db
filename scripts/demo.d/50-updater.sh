#!/bin/bash
# libhalyard: a Java "app" keeps its native library up to date against the
# bundled test update server, in a network namespace of its own (the module
# always talks to port 80 and reports to port 1863).
set -euo pipefail
: "${ROOT:?}" "${BUILD:?}"
. "$(dirname "$0")/lib/check.sh"
demo_shows "libhalyard downloads, verifies and swaps in a newer library for a Java app"

if [[ "${HALYARD_DEMO_IN_NETNS:-}" != 1 ]]; then
  export HALYARD_DEMO_IN_NETNS=1
  exec "$ROOT/scripts/netns-run" "$0" "$@"
fi

JAVA="${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}/bin/java"
[[ -x "$JAVA" ]] || JAVA=java
for f in "$BUILD/java/halyard_demo.jar" "$BUILD/java/halyard_java.jar" "$BUILD/lib/libhalyard.so"; do
  [[ -e "$f" ]] || { echo "missing $f (build the host tree first)"; exit 1; }
done

tmp=$(mktemp -d /tmp/halyard-demo-XXXXXX)
server_pid=
cleanup() { [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
mkdir -p "$tmp/work"
cat > "$tmp/scenario.json" <<'JSON'
{"app_version": "2.0", "file_url": "http://127.0.0.1/check?c=1",
 "files": {"libdemo.so": {"version": "1.1", "zip": true,
                           "text": "libdemo.so 1.1 from the update server\n"}}}
JSON
python3 "$ROOT/tools/updateserver/updateserver.py" --scenario "$tmp/scenario.json" \
  --log "$tmp/server.log" --stats "$tmp/stats.hex" --ready "$tmp/ready" &
server_pid=$!
for _ in $(seq 100); do [[ -e "$tmp/ready" ]] && break; sleep 0.05; done
echo "update server on 127.0.0.1:80 (statistics on :1863) offers libdemo.so 1.1 as a zip archive"
echo

export PLATFORM_LOG_STDERR=0 PLATFORM_LOG_FILE="$tmp/module.log"
"$JAVA" -Djava.library.path="$BUILD/lib" \
  -cp "$BUILD/java/halyard_demo.jar:$BUILD/java/halyard_java.jar" UpdaterDemoApp "$tmp/work" 127.0.0.1 \
  | tee "$tmp/app.out" && status=0 || status=$?

echo
echo "requests the server saw:"
python3 - "$tmp/server.log" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    if r["kind"] == "http":
        print("  GET %s  (Host: %s, port %d)" % (r["path"][:90], r["host"], r["local_port"]))
PY
echo "module log (selected lines):"
grep -E "file update success|unzipfile|update over|set file list event" "$tmp/module.log" \
  | cut -f3 | sed 's/^/  /'
echo "working directory:"
ls -l "$tmp/work" | tail -n +2 | sed 's/^/  /'
n=0; [[ -f "$tmp/stats.hex" ]] && n=$(wc -l < "$tmp/stats.hex")
echo "statistics packets (failures reported): $n"
echo
demo_check "the module downloaded libdemo.so 1.1 and its MD5 matched" \
  demo_line_has "$tmp/module.log" 'file update success:libdemo\.so$'
swapped_in() { [[ ! -e "$tmp/work/libdemo.so_new" ]] && demo_line_has "$tmp/work/libdemo.so" '1\.1'; }
demo_check "the next start swapped the new library in" swapped_in
demo_check "the app loaded libdemo.so 1.1 on the next start" \
  demo_line_has "$tmp/app.out" '^app: loading .*/libdemo\.so -> ".*1\.1'
demo_check "the app exits 0" test "$status" -eq 0
