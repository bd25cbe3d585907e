#!/usr/bin/env bash
# The cost of lcdtext-sim --fast beside its floor: a long feed run on the virtual clock, and
# bench/trap_floor, which reads the same feed as lcdtext reads it (a line at a time, one
# read(2) a byte) and makes as many port instructions a line, each a bare trap served by the
# smallest handler there is: what the run would cost if the emulator cost nothing but the trap.
# They run in turn, with the bare traps alone beside them, ROUNDS times each, in the same run,
# so that the machine's other work weighs on all alike. Prints every time, the load, and the
# ratio of the best times (lcdtext-sim / floor); the goal is at most 1.2.
#
#   bench/fast.sh [BUILD_DIR] [LINES] [ROUNDS]     defaults: build, 100000 lines, 3 rounds
#
# The feed's lines are stored and never shown (no screen is selected), so each costs the
# panel's initialisation alone: 12 port instructions and 6 sleeps. lcdtext runs only under the
# emulated panel, and the floor gives up every port right before its first instruction.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
lines=${2:-100000}
rounds=${3:-3}
sim=$build/bin/lcdtext-sim
cc=${CC:-cc}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cc" -O2 -o "$work/trap_floor" "$here/trap_floor.c"
awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++) printf "1:1:plain line %d\n", i }' \
  >"$work/feed"

# The port instructions the run makes, as --io lists them (one line each).
instructions=$("$sim" --fast --io <"$work/feed" | wc -l)
if [ $((instructions % lines)) -ne 0 ]; then
  echo "fast.sh: $instructions port instructions are not the same number for each line" >&2
  exit 1
fi
per_line=$((instructions / lines))

# Wall time of one command, in seconds, with its output dropped.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
sim_times=()
floor_times=()
trap_times=()
for ((r = 0; r < rounds; r++)); do
  sim_times+=("$(seconds "$sim" --fast <"$work/feed")")
  floor_times+=("$(seconds "$work/trap_floor" --per-line "$per_line" <"$work/feed")")
  trap_times+=("$(seconds "$work/trap_floor" "$instructions")")
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

best() { printf '%s\n' "$@" | sort -g | head -1; }
sim_best=$(best "${sim_times[@]}")
floor_best=$(best "${floor_times[@]}")
trap_best=$(best "${trap_times[@]}")

echo "feed: $lines lines, $instructions port instructions; $(nproc) cores"
echo "load average before: $load_before, after: $load_after"
echo "lcdtext-sim --fast:            ${sim_times[*]} s"
echo "floor (reading + bare traps):  ${floor_times[*]} s"
echo "bare traps alone:              ${trap_times[*]} s"
awk -v s="$sim_best" -v f="$floor_best" -v t="$trap_best" 'BEGIN {
  printf "best: %.3f s / %.3f s = ratio %.3f (goal: at most 1.2)\n", s, f, s / f
  printf "(lcdtext-sim / bare traps alone: %.3f; the feed read as lcdtext reads it: %.3f s)\n",
    s / t, f - t
}'
