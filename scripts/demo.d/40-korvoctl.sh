#!/bin/bash
# korvoctl against korvod on a simulated handset: the tool reads the
# magnetometer calibration the daemon found while the handset was waved
# through a figure eight, then runs a one-shot accelerometer calibration and
# reads the stored result back.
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
# A magnetometer with a hard-iron offset of (20, -10, 5) uT, turned about
# each axis and waved through a figure eight, then lying flat and still.
cat > "$SIM/sim/motion" <<'MOTION'
hardiron 20 -10 5
noise 0.02 0.3
seed 7
turn 10 z 36
turn 10 x 36
turn 10 y 36
figure8 30
still 6000 0 0 0
MOTION
# Its accelerometer reads 0.49, -0.98, 0 m/s² off while lying flat.
echo "bias 0.49 -0.98 0" > "$SIM/sim/gsensor"
control() { echo "$*" > "$SIM/sim/control.tmp" && mv "$SIM/sim/control.tmp" "$SIM/sim/control"; }
# Control word 2 (service=1) switches the command service on.
control service=1 mflag=1 oflag=1 period=20 realtime=1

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

echo "== letting the simulated handset run faster while korvoctl listens for the"
echo "   daemon's unsolicited reports until a magnetometer calibration arrives"
"$BUILD/bin/korvoctl" -r listen 60 > "$SIM/reports" &
LISTENER=$!
sleep 0.5
control service=1 mflag=1 oflag=1 period=20
found=""
for _ in $(seq 60); do
  grep -q '^calGetResp,2,' "$SIM/reports" && found=1 && break
  sleep 0.5
done
control service=1 mflag=1 oflag=1 period=20 realtime=1
kill -INT "$LISTENER" 2>/dev/null; wait "$LISTENER" 2>/dev/null
echo "reports ($(grep -c '^calDebug' "$SIM/reports") calibration progress reports left out):"
grep -v -e '^calDebug' -e '^getResp' -e '^listening' "$SIM/reports" | head -n 8 | sed 's/^/  /'
echo
[[ -n "$found" ]] || echo "(no magnetometer calibration within 30 s)"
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
