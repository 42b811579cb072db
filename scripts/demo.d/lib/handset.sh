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
