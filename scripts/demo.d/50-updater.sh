#!/bin/bash
# libhalyard: a Java "app" keeps its native library up to date from a tree
# written by tools/halyard-publish and served by stock nginx, in a network
# namespace of its own (the module always talks to port 80 and reports to
# port 1863).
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
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x "$NGINX" ]] || { echo "missing nginx (scripts/install-deps installs nginx-light)"; exit 1; }

tmp=$(mktemp -d /tmp/halyard-demo-XXXXXX)
server_pid= stats_pid=
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null
  [[ -n "$stats_pid" ]] && kill "$stats_pid" 2>/dev/null
  wait 2>/dev/null; rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/work" "$tmp/out" "$tmp/nginx"
printf 'libdemo.so 1.1 from the update server\n' > "$tmp/out/libdemo.so"
cat > "$tmp/manifest.json" <<'JSON'
{"app_version": "1.0", "files": [{"name": "libdemo.so", "version": "1.1", "zip": true}]}
JSON
echo "halyard-publish writes the update tree:"
python3 "$ROOT/tools/halyard-publish/halyard-publish.py" --manifest "$tmp/manifest.json" \
  --from "$tmp/out" --tree "$tmp/tree" --url http://127.0.0.1 | sed 's/^/  /'

# A foreground nginx on the published server block, logging path, Host
# header and port of every request.
cat > "$tmp/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log;
events { worker_connections 64; }
http {
  log_format demo '\$request_uri \$http_host \$server_port';
  access_log $tmp/nginx/access.log demo;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  include $tmp/tree/.halyard/nginx.conf;
}
CONF
"$NGINX" -c "$tmp/nginx/nginx.conf" -p "$tmp/nginx" &
server_pid=$!
# Statistics endpoint: one hex line per packet (one per failure reported).
python3 - "$tmp/stats.hex" <<'PY' &
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 1863))
s.listen(8)
while True:
    c, _ = s.accept()
    c.settimeout(2)
    data = b""
    try:
        while len(data) < 4 or len(data) < int.from_bytes(data[:4], "big"):
            piece = c.recv(4096)
            if not piece:
                break
            data += piece
    except OSError:
        pass
    c.close()
    if data:  # the readiness probe below sends nothing
        with open(sys.argv[1], "a") as f:
            f.write(data.hex() + "\n")
PY
stats_pid=$!
for _ in $(seq 100); do
  (: <>/dev/tcp/127.0.0.1/80 && : <>/dev/tcp/127.0.0.1/1863) 2>/dev/null && break
  sleep 0.05
done
echo "nginx on 127.0.0.1:80 (statistics on :1863) offers libdemo.so 1.1 as a zip archive"
echo

export PLATFORM_LOG_STDERR=0 PLATFORM_LOG_FILE="$tmp/module.log"
"$JAVA" -Djava.library.path="$BUILD/lib" \
  -cp "$BUILD/java/halyard_demo.jar:$BUILD/java/halyard_java.jar" UpdaterDemoApp "$tmp/work" 127.0.0.1 \
  | tee "$tmp/app.out" && status=0 || status=$?

echo
echo "requests the server saw:"
while read -r path host port; do
  printf '  GET %s  (Host: %s, port %s)\n' "${path:0:90}" "$host" "$port"
done < "$tmp/nginx/access.log"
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
