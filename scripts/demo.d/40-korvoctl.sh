#!/bin/bash
# korvoctl against korvod on a simulated handset: the tool records the
# daemon's reports while the handset is waved through a figure eight and draws
# them (accuracy, DOP, offsets and gains), reads the magnetometer calibration
# the daemon found, then runs a one-shot accelerometer calibration and reads
# the stored result back.
set -uo pipefail
: "${BUILD:?path of a built host tree}" "${ROOT:?repository root}"

# The service has a fixed port; use a private network namespace when we may.
if [[ -z "${KORVOCTL_DEMO_NETNS:-}" ]] && unshare -n true 2>/dev/null; then
  KORVOCTL_DEMO_NETNS=1 exec "$ROOT/scripts/netns-run" "$0" "$@"
fi

ctl() {
  echo "\$ korvoctl $*"
  "$BUILD/bin/korvoctl" "$@"
  echo
}

SIM=$(mktemp -d /tmp/korvoctl-demo.XXXXXX)
DAEMON=""
cleanup() {
  [[ -n "$DAEMON" ]] && kill "$DAEMON" 2>/dev/null && wait "$DAEMON" 2>/dev/null
  rm -rf "$SIM"
}
trap cleanup EXIT

. "$(dirname "$0")/lib/handset.sh"
make_sim_handset "$SIM"
# A magnetometer with a hard-iron offset of (20, -10, 5) uT, waved briskly
# through a figure eight twice, then lying flat and still. The handset runs
# at real speed, 100 samples a second.
cat > "$SIM/sim/motion" <<'MOTION'
hardiron 20 -10 5
noise 0.02 0.3
seed 7
still 1
figure8 8
figure8 8
still 6000 0 0 0
MOTION
# Its accelerometer reads 0.49, -0.98, 0 m/s² off while lying flat.
echo "bias 0.49 -0.98 0" > "$SIM/sim/gsensor"
control() { echo "$*" > "$SIM/sim/control.tmp" && mv "$SIM/sim/control.tmp" "$SIM/sim/control"; }
# Control word 2 (service=1) switches the command service on.
control service=1 mflag=1 oflag=1 period=10 realtime=1

HANDSET_ROOT="$SIM" PLATFORM_LOG_STDERR=0 PLATFORM_LOG_FILE="$SIM/korvod.log" \
  LD_PRELOAD="$BUILD/lib/libhandset_gsensor_cali.so:$BUILD/lib/libhandset_sim.so:$BUILD/lib/libhandset_sandbox.so" \
  "$BUILD/bin/korvod" 2>/dev/null &
DAEMON=$!

for _ in $(seq 50); do
  "$BUILD/bin/korvoctl" -t 200 get 0 >/dev/null 2>&1 && break
  sleep 0.1
done

echo "== the handset is being waved; korvoctl listens to the daemon's reports for 2 s"
"$BUILD/bin/korvoctl" listen 2 | head -n 12
echo

echo "== korvoctl records the daemon's reports while the wave goes on, until a"
echo "   magnetometer calibration has arrived and the handset lies still"
OUT="$BUILD/demo"
mkdir -p "$OUT"
echo "\$ korvoctl record $OUT/korvoctl-record.csv"
"$BUILD/bin/korvoctl" record "$OUT/korvoctl-record.csv" &
RECORDER=$!
found=""
for _ in $(seq 80); do
  # A calibration row with a non-zero x gain: the daemon adopted one.
  awk -F, '$2 == "calibration" && $8 + 0 != 0 {found = 1} END {exit !found}' \
    "$OUT/korvoctl-record.csv" 2>/dev/null && found=1 && break
  sleep 0.5
done
# The wave ends 17 s after the start; later calibrations refine the first.
[[ -n "$found" ]] && sleep 8
kill -INT "$RECORDER" 2>/dev/null; wait "$RECORDER" 2>/dev/null
echo "first rows other than progress reports:"
grep -v ',progress,' "$OUT/korvoctl-record.csv" | head -n 6 | cut -d, -f1-10 | sed 's/^/  /'
[[ -n "$found" ]] || echo "(no magnetometer calibration within 40 s)"
/usr/bin/python3 "$ROOT/tools/korvoplot/korvoplot.py" calibration "$OUT/korvoctl-record.csv" \
  "$OUT/korvoctl-calibration.png"
echo "picture: $OUT/korvoctl-calibration.png (accuracy, DOP against its threshold, offsets and gains)"
echo
echo "== the magnetometer calibration the daemon found (the simulated hard iron is 20, -10, 5 uT)"
ctl show-mag
ctl show-mag stored

echo "== one-shot accelerometer calibration while the handset lies flat"
ctl -t 5000 cal-accel
ctl show-accel stored
echo "accuracy file: $(tr -d '\0' < "$SIM/sys/bus/platform/drivers/gsensor/accuracy")"
echo "NVRAM record (m/s²): $(od -An -f "$SIM/data/nvram/APCFG/APRDCL/HWMON_ACC" 2>/dev/null | xargs)"
echo

echo "== tuning parameters"
ctl get 6
ctl set 6 0.3
ctl get 6
ctl send hello
echo "== the service's log lines (tag Sensors)"
grep -P '\tSensors\t' "$SIM/korvod.log" | grep -v 'msg from' | tail -n 8 | cut -f3- | sed 's/\\n$//'
exit 0
