#!/usr/bin/env bash
# The size of lcdtext-sim --animation beside --svg's picture: for the demo feed, and for runs of
# 1,000 and 10,000 shown rows, each row of 20 characters that differ from the row before in
# every cell (the most a row can change), all on the virtual clock. The animation grows with
# what changes on the glass (the time between changes costs nothing: tests/sim/animation_test.py
# holds that). Prints the sizes in bytes, the bytes each shown row adds, and the processor time
# that lcdtext-sim and lcdtext took in user mode with the picture and with the animation.
#
#   bench/animation.sh [BUILD_DIR]     default: build
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
sim=$build/bin/lcdtext-sim

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The processor time in user mode that one command and its children took on a feed, in
# seconds (less swayed than its wall time by the machine's other work), the best of three runs.
user_seconds() {
  local feed=$1 best="" run
  shift
  for run in 1 2 3; do
    run=$( { TIMEFORMAT=%U; time "$@" <"$feed" >/dev/null; } 2>&1)
    if [ -z "$best" ] || awk -v a="$run" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$run; fi
  done
  echo "$best"
}

size() { stat -c %s "$1"; }

"$sim" --fast --svg "$work/demo-picture.svg" --animation "$work/demo.svg" \
  <"$here/../examples/demo.feed" >/dev/null
printf 'demo feed: --svg %d bytes, --animation %d bytes\n' \
  "$(size "$work/demo-picture.svg")" "$(size "$work/demo.svg")"

# Rows that alternate between two texts of 20 characters that share no character in any place.
rows_feed() {
  awk -v n="$1" 'BEGIN {
    print "0:1:screen"
    for (i = 0; i < n; i++) print (i % 2 ? "1:1:abcdefghijklmnopqrst" : "1:1:ABCDEFGHIJKLMNOPQRST")
  }'
}

for rows in 1000 10000; do
  rows_feed "$rows" >"$work/rows.feed"
  plain=$(user_seconds "$work/rows.feed" "$sim" --fast --svg "$work/picture.svg")
  animated=$(user_seconds "$work/rows.feed" "$sim" --fast --animation "$work/rows.svg")
  bytes=$(size "$work/rows.svg")
  printf '%d rows: --svg %d bytes, --animation %d bytes (%d a row); user time %s s, %s s with it\n' \
    "$rows" "$(size "$work/picture.svg")" "$bytes" $((bytes / rows)) "$plain" "$animated"
done
