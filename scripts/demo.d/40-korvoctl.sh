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

# Runs korvoctl as the reader would type it; its output is kept in
# $SIM/reply for the checks.
ctl() {
  echo "\$ korvoctl $*"
  "$BUILD/bin/korvoctl" "$@" | tee "$SIM/reply"
  local rc=${PIPESTATUS[0]}
  echo
  return "$rc"
}

SIM=$(mktemp -d /tmp/korvoctl-demo.XXXXXX)
DAEMON=""
cleanup() {
  [[ -n "$DAEMON" ]] && kill "$DAEMON" 2>/dev/null && wait "$DAEMON" 2>/dev/null
  rm -rf "$SIM"
}
trap cleanup EXIT

. "$(dirname "$0")/lib/handset.sh"
. "$(dirname "$0")/lib/check.sh"
demo_shows "korvoctl: magnetometer calibration recorded and read back, accelerometer one-shot calibration"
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
# Control word 2 (service=1) switches the command service on; truth=1 has
# the handset record its motion time, so the demo knows when it lies still.
control service=1 mflag=1 oflag=1 period=10 realtime=1 truth=1

HANDSET_ROOT="$SIM" PLATFORM_LOG_STDERR=0 PLATFORM_LOG_FILE="$SIM/korvod.log" \
  LD_PRELOAD="$BUILD/lib/libhandset_gsensor_cali.so:$BUILD/lib/libhandset_sim.so:$BUILD/lib/libhandset_sandbox.so" \
  "$BUILD/bin/korvod" 2>/dev/null &
DAEMON=$!

service_up() { "$BUILD/bin/korvoctl" -t 200 get 0 >/dev/null 2>&1; }
demo_wait 60 "korvod's command service answers korvoctl" service_up

echo "== the handset is being waved; korvoctl listens to the daemon's reports for 2 s"
"$BUILD/bin/korvoctl" listen 2 | head -n 12
echo

echo "== korvoctl records the daemon's reports while the wave goes on, until a"
echo "   magnetometer calibration has arrived and the handset lies still"
OUT="$BUILD/demo"
mkdir -p "$OUT"
rm -f "$OUT/korvoctl-record.csv"
echo "\$ korvoctl record $OUT/korvoctl-record.csv"
"$BUILD/bin/korvoctl" record "$OUT/korvoctl-record.csv" &
RECORDER=$!
# A calibration row with a non-zero x gain: the daemon adopted one.
calibration_recorded() {
  [[ -f "$OUT/korvoctl-record.csv" ]] &&
    awk -F, '$2 == "calibration" && $8 + 0 != 0 {found = 1} END {exit !found}' "$OUT/korvoctl-record.csv"
}
demo_wait 90 "a magnetometer calibration reported during the wave" calibration_recorded
# Later calibrations refine the first until the wave ends; the one-shot
# accelerometer calibration below needs the handset lying still.
demo_wait 120 "the simulated handset lies still after the wave" sim_lies_still "$SIM"
kill -INT "$RECORDER" 2>/dev/null; wait "$RECORDER" 2>/dev/null
echo "first rows other than progress reports:"
grep -v ',progress,' "$OUT/korvoctl-record.csv" | head -n 6 | cut -d, -f1-10 | sed 's/^/  /'
/usr/bin/python3 "$ROOT/tools/korvoplot/korvoplot.py" calibration "$OUT/korvoctl-record.csv" \
  "$OUT/korvoctl-calibration.png"
demo_picture "$OUT/korvoctl-calibration.png" "accuracy, DOP against its threshold, offsets and gains"
echo "picture: $OUT/korvoctl-calibration.png (accuracy, DOP against its threshold, offsets and gains)"
echo
echo "== the magnetometer calibration the daemon found (the simulated hard iron is 20, -10, 5 uT)"
ctl show-mag
in_use=$(grep '^calGetResp,2,' "$SIM/reply" | cut -d, -f3-)
ctl show-mag stored
stored=$(grep '^calGetResp,3,' "$SIM/reply" | cut -d, -f3-)
# Offsets within 1.5 uT of the simulated hard iron, gains near 1.
near_hard_iron() {
  awk -F, '{ exit !(NF == 6 && ($1 - 20) ^ 2 < 2.25 && ($2 + 10) ^ 2 < 2.25 && ($3 - 5) ^ 2 < 2.25 &&
                    $4 > 0.8 && $4 < 1.2 && $5 > 0.8 && $5 < 1.2 && $6 > 0.8 && $6 < 1.2) }' <<<"$1"
}
demo_check "the magnetometer calibration in use matches the simulated hard iron" near_hard_iron "$in_use"
demo_check "the stored magnetometer calibration reads back as the one in use" test "$stored" = "$in_use"

echo "== one-shot accelerometer calibration while the handset lies flat"
ctl -t 5000 cal-accel
demo_check "the one-shot accelerometer calibration succeeds" grep -q '^calResp,0,0,0$' "$SIM/reply"
measured=$(grep '^calGetResp,0,' "$SIM/reply" | cut -d, -f3-)
ctl show-accel stored
stored=$(grep '^calGetResp,1,' "$SIM/reply" | cut -d, -f3-)
# In use, the service answers relative to the driver's calibration (zeros);
# korvoctl says so and shows the stored corrections the driver applies.
ctl show-accel
applied=$(grep '^calGetResp,1,' "$SIM/reply" | cut -d, -f3-)
nvram=$(od -An -f "$SIM/data/nvram/APCFG/APRDCL/HWMON_ACC" 2>/dev/null | xargs)
echo "accuracy file: $(tr -d '\0' < "$SIM/sys/bus/platform/drivers/gsensor/accuracy")"
echo "NVRAM record (m/s²): $nvram"
echo
demo_check "the stored accelerometer offsets read back as measured" \
  test -n "$measured" -a "$stored" = "$measured"
demo_check "show-accel shows the corrections in use, not zeros" test "$applied" = "$measured"
# The driver calibration undoes the simulated bias of 0.49, -0.98, 0 m/s².
cancels_bias() { awk '{ exit !(NF == 3 && ($1 + 0.49) ^ 2 < 0.0025 && ($2 - 0.98) ^ 2 < 0.0025 && $3 ^ 2 < 0.0025) }' <<<"$1"; }
demo_check "the NVRAM record cancels the accelerometer's bias" cancels_bias "$nvram"

echo "== tuning parameters"
ctl get 6
ctl set 6 0.3
ctl get 6
# A value that is not one finite number is refused and changes nothing.
ctl send set,6,nan
ctl get 6
demo_check "a set value that is not a number is refused" grep -q '^getResp,6,0.300000,0$' "$SIM/reply"
ctl send hello
echo "== the service's log lines (tag Sensors)"
grep -P '\tSensors\t' "$SIM/korvod.log" | grep -v 'msg from' | tail -n 8 | cut -f3- | sed 's/\\n$//'
exit 0
