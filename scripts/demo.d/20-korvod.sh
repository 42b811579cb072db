#!/bin/bash
# korvod, the sensor daemon, on the simulated handset: starts with nothing
# enabled (it waits in the driver), then the magnetometer and orientation are
# switched on while the simulated phone lies still, turns and is waved in a
# figure-eight. Shows the daemon's log and the driver writes it made.
set -euo pipefail
BUILD="${BUILD:-$ROOT/build/host}"
root="$(mktemp -d /tmp/korvod-demo-XXXXXX)"
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

. "$(dirname "$0")/lib/handset.sh"
. "$(dirname "$0")/lib/check.sh"
demo_shows "korvod starts, waits for an enable, then writes posture while the phone turns and is waved"
make_sim_handset "$root" "KORVO5 - 0x49 (simulated)"
cat > "$root/sim/motion" <<'MOTION'
field 45 60
hardiron 18 -9 4
softiron 1.05 0.96 1.0
noise 0.03 0.3
start 30 0 0
still 1
turn 2 z 45
figure8 3
MOTION
# Nothing enabled yet; real-time pacing so the run takes a few seconds.
echo "delay=20 debug=1 realtime=1" > "$root/sim/control"

echo "Starting korvod on a simulated handset in $root"
HANDSET_ROOT="$root" PLATFORM_LOG_FILE="$root/log.txt" PLATFORM_LOG_STDERR=0 \
  LD_PRELOAD="$BUILD/lib/libhandset_sim.so:$BUILD/lib/libhandset_sandbox.so" \
  "$BUILD/bin/korvod" 2>"$root/korvod.err" &
pid=$!
waiting() { demo_line_has "$root/log.txt" 'waiting for Mag sensor or Orientation sensor to be enabled'; }
demo_wait 30 "korvod starts and waits for a sensor to be enabled" waiting
echo
echo "--- daemon log, start-up (tag [Tavi][Daemon]) ---"
cut -f3 "$root/log.txt" | sed 's/\\n$//' | head -12

echo
echo "--- enabling magnetometer and orientation in the driver ---"
echo "delay=20 debug=0 mflag=1 oflag=1 gflag=1 realtime=1 truth=1" > "$root/sim/control.new"
mv "$root/sim/control.new" "$root/sim/control"
# truth=1: the handset records its motion time; run the whole script.
length=$(sim_motion_end_ms "$root" all)
demo_wait 60 "korvod plays the whole motion script ($length ms)" sim_played "$root" "$length"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""

echo
echo "--- daemon log after enabling: the libraries restart ---"
cut -f3 "$root/log.txt" | sed 's/\\n$//' | sed -n '8,14p'
errors=$(awk -F'\t' '$1==6' "$root/log.txt" | wc -l)
echo "errors logged: $errors"
echo
echo "--- driver writes recorded by the simulated handset ---"
echo "count by kind:"
awk -F'\t' '$2 != "truth" && $2 != "mag" {print $2}' "$root/sim/record" | sort | uniq -c
echo
echo "posture writes (simulated ms, heading, pitch, roll, accuracy), every 25th."
echo "The phone starts at heading 30 behind 18/-9/4 uT of hard iron: until the"
echo "calibration has seen enough of the figure-eight the heading is off and the"
echo "accuracy stays low."
awk -F'\t' '$2=="posture" {n++; if (n % 25 == 1) printf "  %s  heading %4d  pitch %4d  roll %4d  status %d\n", $1, $3, $4, $5, $6}' "$root/sim/record"
echo
echo "calibrated magnetometer and accelerometer writes, last three:"
grep -P '\tcalidata\t' "$root/sim/record" | tail -3 | awk -F'\t' '{printf "  %s  mag %d %d %d  accel %d %d %d  status %d\n", $1, $3, $4, $5, $6, $7, $8, $9}'
echo
echo "store file /data/data/tavi/TVNVM0: $(stat -c %s "$root/data/data/tavi/TVNVM0") bytes"
echo
demo_ok "korvod starts and waits for a sensor to be enabled"
demo_check "korvod logs no error" test "$errors" -eq 0
demo_check "korvod writes posture" grep -Pq '\tposture\t' "$root/sim/record"
demo_check "korvod writes calibrated data" grep -Pq '\tcalidata\t' "$root/sim/record"
