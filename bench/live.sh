#!/usr/bin/env bash
# The live panel's redraw at --speed 50, in its text form and in its dots form (--dots) side by
# side: the same feed of shown rows run through lcdtext-sim twice at once, each on a
# pseudo-terminal of its own (script(1); 80x24, where the dots fit). Prints for each form the
# wall time beside the panel's time / 50, the CPU time lcdtext-sim used for itself (the model
# and the drawing, lcdtext's own left out) and the bytes it sent to the terminal.
#
#   bench/live.sh [BUILD_DIR] [ROWS]     defaults: build, 300 rows (about 6 s)
#
# The drawing is redrawn at most every 16 ms; it keeps up when the wall time stays at the
# panel's pace and the launcher's CPU time is a small part of it. lcdtext runs only under the
# emulated panel, never against the machine's ports.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rows=${2:-300}
sim=$build/bin/lcdtext-sim
cc=${CC:-cc}
speed=50

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cc" -O2 -shared -fPIC -o "$work/cpu_report.so" "$here/cpu_report.c"

# Screen 1 selected, then full 20-column rows for it, alternating between its two rows.
{
  echo "0:1:screen"
  for ((i = 0; i < rows; i++)); do printf '1:%d:live row %-10d\n' $((i % 2 + 1)) "$i"; done
} >"$work/feed"
panel_us=$("$sim" --fast --trace <"$work/feed" | tail -1 | cut -d' ' -f1)

# One run on a pseudo-terminal of its own: its wall, user and system times (lcdtext's
# included), lcdtext's own CPU time, and what reached the terminal.
run() {
  local name=$1
  shift
  script -qec "LD_PRELOAD=$work/cpu_report.so PACE_CPU_REPORT=$work/$name.lcdtext \
    /usr/bin/time -f '%e %U %S' -o $work/$name.time $sim --speed $speed $* < $work/feed" \
    /dev/null >"$work/$name.out" </dev/null
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
run text &
text_job=$!
run dots --dots
wait "$text_job"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

grep -q '⣿\|⡇\|⠇' "$work/dots.out" || { echo "live.sh: the dots form was not drawn" >&2; exit 1; }
echo "feed: $((rows + 1)) lines, panel time $(awk -v u="$panel_us" 'BEGIN { printf "%.2f", u / 1e6 }') s" \
  "at --speed $speed: $(awk -v u="$panel_us" -v s=$speed 'BEGIN { printf "%.2f", u / 1e6 / s }') s;" \
  "$(nproc) cores"
echo "load average before: $load_before, after: $load_after"
for name in text dots; do
  read -r wall user sys <"$work/$name.time"
  read -r lcd_user lcd_sys <"$work/$name.lcdtext"
  bytes=$(wc -c <"$work/$name.out")
  awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v lu="$lcd_user" -v ls="$lcd_sys" \
    -v b="$bytes" 'BEGIN {
    own = u + s - lu - ls
    printf "%s form: wall %.2f s, lcdtext-sim CPU %.3f s (%.1f%% of the wall time), %d bytes to the terminal\n",
      n, w, own, own / w * 100, b
  }'
done
