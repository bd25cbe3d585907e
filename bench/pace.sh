#!/usr/bin/env bash
# The pace of lcdtext with the real clock: a feed run through lcdtext-sim (without --fast, so
# every sleep is a real one) beside a bare loop of the same number of 20,000 us sleeps, in the
# same run, at the same time. Prints both wall times, their ratio and the CPU time lcdtext used, and the CPU
# time of a short run that waits 3 s on its input.
#
#   bench/pace.sh [BUILD_DIR] [ROWS]     defaults: build, 12 rows (about 12 s, side by side)
#
# Every line costs 3 cycles (the panel's initialisation), a shown row 1 more for its address
# and 1 per character, each cycle two sleeps of 20,000 us. The cycles are counted from the
# same feed under --fast (instant), where lcdtext-sim prints one line per byte the panel took.
# lcdtext runs only under the emulated panel, never against the machine's ports.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rows=${2:-12}
sim=$build/bin/lcdtext-sim
cc=${CC:-cc}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cc" -O2 -o "$work/sleep_loop" "$here/sleep_loop.c"
"$cc" -O2 -shared -fPIC -o "$work/cpu_report.so" "$here/cpu_report.c"

# Screen 1 selected, then full 20-column rows for it, alternating between its two rows.
{
  echo "0:1:screen"
  for ((i = 0; i < rows; i++)); do printf '1:%d:pace row %-10d\n' $((i % 2 + 1)) "$i"; done
} >"$work/feed"

cycles=$("$sim" --fast --trace <"$work/feed" | wc -l)
expected=$((3 * (rows + 1) + 21 * rows))  # 3 per line; address and 20 characters per row
if [ "$cycles" -ne "$expected" ]; then
  echo "pace.sh: the panel took $cycles bytes, not the $expected this feed costs" >&2
  exit 1
fi
sleeps=$((cycles * 2))

# Both at once, so that whatever else the machine does at the time delays both alike.
LD_PRELOAD=$work/cpu_report.so PACE_CPU_REPORT=$work/lcdtext.cpu \
  /usr/bin/time -f '%e' -o "$work/lcdtext.time" "$sim" <"$work/feed" &
simJob=$!
/usr/bin/time -f '%e' -o "$work/loop.time" "$work/sleep_loop" "$sleeps"
wait "$simJob"

# Start-up and end alone (an empty feed), and the emulation alone (the feed without sleeps).
/usr/bin/time -f '%e' -o "$work/empty.time" "$sim" </dev/null
/usr/bin/time -f '%e' -o "$work/fast.time" "$sim" --fast <"$work/feed"

# A second, short run: one line, then the input held open for 3 s before it ends, so that
# lcdtext's CPU time shows whether waiting on its input costs any.
{ echo "0:0:cls"; sleep 3; } | LD_PRELOAD=$work/cpu_report.so PACE_CPU_REPORT=$work/idle.cpu "$sim"

read -r simWall _ <"$work/lcdtext.time"
read -r loopWall _ <"$work/loop.time"
read -r emptyWall _ <"$work/empty.time"
read -r fastWall _ <"$work/fast.time"
read -r lcdUser lcdSys <"$work/lcdtext.cpu"
read -r idleUser idleSys <"$work/idle.cpu"

echo "feed: $((rows + 1)) lines, $cycles cycles, $sleeps sleeps of 20,000 us (nominal $(awk \
  -v s="$sleeps" 'BEGIN { printf "%.2f", s * 0.02 }') s)"
awk -v sw="$simWall" -v lw="$loopWall" -v ew="$emptyWall" -v fw="$fastWall" -v lu="$lcdUser" -v ls="$lcdSys" \
  -v iu="$idleUser" -v is="$idleSys" 'BEGIN {
  printf "lcdtext-sim wall time:      %8.2f s\n", sw
  printf "bare sleep loop wall time:  %8.2f s\n", lw
  printf "ratio (lcdtext / loop):     %8.4f  (%+.2f%%)\n", sw / lw, (sw / lw - 1) * 100
  printf "lcdtext-sim, empty feed:    %8.2f s  (start and end alone)\n", ew
  printf "lcdtext-sim --fast:         %8.2f s  (the same feed without sleeps)\n", fw
  printf "lcdtext CPU (user+sys):     %8.3f s  (%.3f + %.3f)\n", lu + ls, lu, ls
  printf "one line, then 3 s of waiting on input: lcdtext CPU %.3f s (%.3f + %.3f)\n", iu + is, iu, is
}'
echo "(lcdtext's CPU includes the emulator's handling of each trapped port instruction.)"
