#!/bin/bash
# The e-compass converging on the simulated handset: a phone with hard and
# soft iron is waved in a figure-eight (three times, each from another
# heading) until the magnetometer calibration is accepted and the accuracy
# reaches 3, then held at eight headings. Shows the accepted calibration, when accuracy 3 arrived, and
# a table of the true and the reported heading, pitch and roll, and draws two
# pictures (tools/korvoplot/korvoplot.py): the raw magnetometer readings beside
# the calibrated ones, and the reported heading against the true one.
set -euo pipefail
BUILD="${BUILD:-$ROOT/build/host}"
root="$(mktemp -d /tmp/compass-demo-XXXXXX)"
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

. "$(dirname "$0")/lib/handset.sh"
. "$(dirname "$0")/lib/check.sh"
demo_shows "compass calibration from a figure-eight, heading at 8 poses vs truth"
make_sim_handset "$root" "KORVO5 - 0x49 (simulated)"
# Poses tilt about one axis at a time (see docs/motion.md on Euler orders).
cat > "$root/sim/motion" <<'MOTION'
field 45 60
hardiron 30 -22 15
softiron 1.12 0.88 1.05
noise 0.02 0.25
still 1
figure8 8
still 0.02 40 0 0
figure8 8
still 0.02 80 0 0
figure8 8
still 6 0 0 0
still 6 45 20 0
still 6 90 0 15
still 6 135 -25 0
still 6 180 0 -30
still 6 225 30 0
still 6 270 0 25
still 6 315 -15 0
MOTION
# Simulated time runs as fast as the daemon can go; the truth is recorded.
echo "delay=10 mflag=1 oflag=1 gflag=0 period=10 sleep=skip truth=1" > "$root/sim/control"

echo "korvod on a simulated handset (hard iron 30 -22 15 uT, soft iron 1.12 0.88 1.05)"
HANDSET_ROOT="$root" PLATFORM_LOG_FILE="$root/log.txt" PLATFORM_LOG_STDERR=0 \
  LD_PRELOAD="$BUILD/lib/libhandset_gsensor_cali.so:$BUILD/lib/libhandset_sim.so:$BUILD/lib/libhandset_sandbox.so" \
  "$BUILD/bin/korvod" 2>"$root/korvod.err" &
pid=$!

# Run the whole motion script: the record file appears with the daemon's
# first magnetometer read, and its truth lines carry the motion time.
length=$(sim_motion_end_ms "$root" all)
demo_wait 120 "korvod plays the whole motion script ($length ms) on the simulated handset" \
  sim_played "$root" "$length"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""

python3 - "$root" <<'PY'
import struct, sys
root = sys.argv[1]
# Claims that do not hold go to <root>/claims, one "claim<TAB>detail" a line.
failed = []
truth, posture = {}, []
for line in open(root + "/sim/record"):
    f = line.rstrip("\n").split("\t")
    if len(f) < 3:
        continue
    t = int(f[0])
    if f[1] == "truth":
        truth[t] = [int(v) / 1000.0 for v in f[2:5]]
    elif f[1] == "posture":
        posture.append((t, [int(v) for v in f[2:6]]))
t0 = min(truth)

img = open(root + "/data/data/tavi/TVNVM0", "rb").read()
if len(img) == 38:
    v = struct.unpack("<6f", img[10:34])
    print("calibration accepted and stored (element 2 of TVNVM0):")
    print("  offsets %.2f %.2f %.2f uT, gains %.3f %.3f %.3f" % v)
    hard = (30.0, -22.0, 15.0)
    if min(v[3:]) <= 0 or max(abs(v[i] - hard[i]) for i in range(3)) > 3.0:
        failed.append(("magnetometer calibration accepted and stored",
                       "stored offsets are not within 3 uT of the hard iron"))
else:
    print("no calibration stored")
    failed.append(("magnetometer calibration accepted and stored", "TVNVM0 holds %d bytes" % len(img)))

seen = None
for t, p in posture:
    if p[3] == 3:
        seen = (t - t0) / 1000.0
        break
print("accuracy status 3 first reported %s" % ("at %.2f s of simulated time" % seen if seen is not None else "never"))
if seen is None:
    failed.append(("accuracy status 3 reached", "never reported"))
print()
print("  pose |   true heading  pitch   roll | reported heading  pitch   roll | status")
for i in range(8):
    start = 25.04 + 6.0 * i
    sel = [(t, p) for t, p in posture if start + 5.0 <= (t - t0) / 1000.0 < start + 6.0 and t in truth]
    if not sel:
        failed.append(("heading at rest within 5 degrees of the truth", "no posture at pose %d" % i))
        continue
    t, p = sel[-1]
    h, pi, r = truth[t]
    # Reported pitch and roll use the handset's signs (top down, right side
    # down positive): the negatives of the simulation's angles.
    print("  %4d | %14.1f %6.1f %6.1f | %16d %6d %6d | %d" % (i, h, -pi, -r, p[0], p[1], p[2], p[3]))
    off = abs((p[0] - h + 180.0) % 360.0 - 180.0)
    if off > 5.0:
        failed.append(("heading at rest within 5 degrees of the truth",
                       "pose %d: reported %d, true %.1f" % (i, p[0], h)))
with open(root + "/claims", "w") as out:
    for claim, detail in failed:
        out.write("%s\t%s\n" % (claim, detail))
PY
if [[ -s "$root/claims" ]]; then
  IFS=$'\t' read -r claim detail < "$root/claims"
  demo_fail "$claim" "$detail"
fi
demo_ok "magnetometer calibration accepted and stored"
demo_ok "accuracy status 3 reached"
demo_ok "heading at rest within 5 degrees of the truth at all 8 poses"

# The pictures, kept after the demo in the build tree.
out="$BUILD/demo"
mkdir -p "$out"
calibration=$(python3 - "$root/data/data/tavi/TVNVM0" <<'PY'
import struct, sys
img = open(sys.argv[1], "rb").read()
if len(img) == 38:
    print(" ".join("%.6f" % v for v in struct.unpack("<6f", img[10:34])))
PY
)
echo
/usr/bin/python3 "$ROOT/tools/korvoplot/korvoplot.py" compass "$root/sim/record" \
  "$out/compass-magnetometer.png" "$out/compass-heading.png" --field 45 \
  ${calibration:+--calibration $calibration}
demo_picture "$out/compass-magnetometer.png" "raw readings (off-centre ellipsoid) beside calibrated ones (sphere)"
demo_picture "$out/compass-heading.png" "reported against true heading, with the error band"
echo "pictures:"
echo "  $out/compass-magnetometer.png  raw readings (off-centre ellipsoid) beside calibrated ones (sphere)"
echo "  $out/compass-heading.png       reported against true heading, with the error band"
