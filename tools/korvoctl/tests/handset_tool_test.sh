#!/bin/bash
# scripts/handset as the technician uses it: a command run against korvod on
# the simulated handset, a wrong chip refused with the chip korvod knows, the
# usage conventions. usage: handset_tool_test.sh REPO BUILD
set -uo pipefail
repo="$1" build="$2"
tool="$repo/scripts/handset"
fail() { echo "FAIL: $*"; exit 1; }
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

"$tool" --build "$build" -- korvoctl get 4 >"$out" 2>&1 || fail "get 4 through the handset: $(cat "$out")"
grep -q '^getResp,4,23.233608,0$' "$out" || fail "no reply to get 4: $(cat "$out")"

"$tool" --build "$build" -- korvoctl send set,4,nan >"$out" 2>&1
grep -q '^error,invalid set command$' "$out" || fail "set,4,nan not refused: $(cat "$out")"

"$tool" --build "$build" --chip "KORVO5 - 0x4A" >"$out" 2>&1 && fail "a wrong chip started"
grep -q 'unknown chip: KORVO5 - 0x4A.*known chips: "KORVO5 - 0x49"' "$out" ||
  fail "the wrong chip's error does not name the known one: $(cat "$out")"
root="$(grep -o '/tmp/handset-[A-Za-z0-9]*' "$out" | head -1)"
[[ -n "$root" ]] && rm -rf "$root"

"$tool" --help >"$out" 2>&1 || fail "--help failed"
grep -q '^usage: scripts/handset' "$out" || fail "--help prints no usage"
"$tool" --frob >"$out" 2>&1
[[ $? -eq 2 && "$(cat "$out")" == "unknown option --frob" ]] || fail "unknown option: $(cat "$out")"
echo "handset tool: ok"
