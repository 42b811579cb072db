# Sourced by the korvod demo parts: lays out a simulated handset's file
# system in a sandbox root (the three sensor devices, the sysfs chip-info and
# accuracy files, the data directory and the simulation's own folder).
# usage: make_sim_handset ROOT [CHIP_TEXT]
make_sim_handset() {
  local root="$1" chip="${2:-KORVO5 - 0x49}"
  mkdir -p "$root/dev" "$root/sim" "$root/data/data" \
    "$root/sys/bus/platform/drivers/msensor" "$root/sys/bus/platform/drivers/gsensor"
  touch "$root/dev/gsensor" "$root/dev/msensor" "$root/dev/gyroscope" \
    "$root/sys/bus/platform/drivers/gsensor/accuracy"
  printf '%s' "$chip" > "$root/sys/bus/platform/drivers/msensor/chipinfo"
}

# Motion time the simulated handset has played, in ms: from its first to its
# latest "truth" record (written with every magnetometer read when the
# control file says truth=1). Empty until the first one.
sim_motion_ms() {
  [[ -f "$1/sim/record" ]] || return 0
  awk -F'\t' '$2 == "truth" { if (first == "") first = $1; last = $1 }
              END { if (first != "") print last - first }' "$1/sim/record"
}

# End of the motion script ROOT/sim/motion in ms: "all" the whole script,
# "moving" the end of its last segment that moves the handset (after it,
# the handset lies still).
sim_motion_end_ms() {
  awk -v which="$2" '{ sub(/#.*/, "") }
    $1 == "still" || $1 == "turn" || $1 == "figure8" || $1 == "walk" {
      t += $2
      if ($1 != "still" || which == "all") end = t
    }
    END { printf "%d\n", end * 1000 + 0.5 }' "$1/sim/motion"
}

# True once the handset has played MS ms of its motion script.
sim_played() {
  local played
  played="$(sim_motion_ms "$1")"
  [[ -n "$played" ]] && (( played >= $2 ))
}

# True once the handset lies still for good: its motion time has passed the
# script's last moving segment.
sim_lies_still() { sim_played "$1" "$(sim_motion_end_ms "$1" moving)"; }
