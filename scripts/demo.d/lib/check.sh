# Sourced by every demo part: checks the claims a part prints. A failed claim
# ends the part with one line "<part>: claim failed: <claim> (<detail>)".
# When scripts/demo runs the part, DEMO_REPORT names a directory where the
# part leaves what it shows (<part>.shows), the pictures it drew
# (<part>.pictures) and its failed claim (<part>.failed) for the closing table.

demo_part_name="$(basename "$0" .sh)"
demo_started="$(date +%s)"
# A part stopped by scripts/demo's time limit still runs its EXIT trap.
trap 'exit 143' TERM INT

# demo_shows TEXT: what this part shows, one line for the closing table.
demo_shows() {
  if [[ -n "${DEMO_REPORT:-}" ]]; then printf '%s\n' "$*" > "$DEMO_REPORT/$demo_part_name.shows"; fi
  return 0
}

# demo_fail CLAIM [DETAIL]: reports CLAIM as failed and ends the part.
demo_fail() {
  local line="claim failed: $1${2:+ ($2)}"
  echo "$demo_part_name: $line" >&2
  if [[ -n "${DEMO_REPORT:-}" ]]; then printf '%s\n' "$line" > "$DEMO_REPORT/$demo_part_name.failed"; fi
  exit 1
}

# demo_ok CLAIM: prints the claim as checked.
demo_ok() { echo "  [ok] $1"; }

# demo_check CLAIM COMMAND...: COMMAND's success proves CLAIM.
demo_check() {
  local claim="$1"
  shift
  if "$@"; then demo_ok "$claim"; else demo_fail "$claim"; fi
}

# demo_wait SECONDS CLAIM COMMAND...: polls COMMAND every 0.1 s until it
# succeeds; fails CLAIM when SECONDS pass first. Silent on success: a wait
# is a step's precondition, not something the part shows.
demo_wait() {
  local seconds="$1" claim="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    (( SECONDS < deadline )) || demo_fail "$claim" "not within $seconds s"
    sleep 0.1
  done
}

# demo_picture PATH DESCRIPTION: PATH must be a non-empty picture drawn by
# this run of the part; it is listed after the closing table.
demo_picture() {
  [[ -s "$1" ]] && (( $(stat -c %Y "$1") >= demo_started )) || demo_fail "picture $1 drawn"
  if [[ -n "${DEMO_REPORT:-}" ]]; then printf '%s  %s\n' "$1" "$2" >> "$DEMO_REPORT/$demo_part_name.pictures"; fi
  return 0
}

# demo_line_has FILE REGEX: FILE exists and has a line matching REGEX (ERE).
demo_line_has() { [[ -f "$1" ]] && grep -Eq -- "$2" "$1"; }
