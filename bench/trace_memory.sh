#!/usr/bin/env bash
# What lcdtext-sim --qemu-trace holds in memory and how long it takes when it reads a long
# trace to its end: QEMU's trace of a guest's port, of each length asked for, shown with
# --fast --screen (the final screen, as without a terminal) and with --fast --trace (every
# latch on standard output, here thrown away). Prints for each length and view the peak
# resident memory (the kernel's maximum RSS, from /usr/bin/time) and the best wall time of
# ROUNDS runs. Reading to the end need hold no more than the views do, whatever the length.
#
#   bench/trace_memory.sh [BUILD_DIR] [ROUNDS] [LINES...]
#       defaults: build, 3 rounds, 1000000 and 10000000 lines
#
# The trace is made here, in a folder of its own: the recorded guest's run of lcdtext
# (tests/sim/qemu-traces/switch-i386.log: the firmware's probe, the panel's initialisation,
# two screens), then one data byte after another written to the panel 100 us apart, as a
# guest's lcdtext writes them, until the trace has LINES lines (about 75 bytes each). No port
# of this machine is touched: the trace is only read.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-3}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)
sim=$build/bin/lcdtext-sim
recorded=$here/../tests/sim/qemu-traces/switch-i386.log

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The recorded run, then four lines a byte: the data register, the control register read back,
# E raised with RS high, E lowered (the byte latched).
make_trace() {
  local lines=$1 out=$2
  awk -v lines="$lines" '
    { print; last = $0; n++ }
    END {
      split(last, at, "[@:]"); split(at[2], t, ".")
      us = t[1] * 1000000 + t[2] + 1000
      for (i = 0; n < lines; i++) {
        byte = 65 + i % 26
        step[0] = sprintf("parallel_ioport_write write [SW] addr 0x00 val 0x%02x", byte)
        step[1] = "parallel_ioport_read read [SW] addr 0x02 val 0xca"
        step[2] = "parallel_ioport_write write [SW] addr 0x02 val 0xce"
        step[3] = "parallel_ioport_write write [SW] addr 0x02 val 0xca"
        for (s = 0; s < 4 && n < lines; s++) {
          printf "26301@%d.%06d:%s\n", int(us / 1000000), us % 1000000, step[s]
          us += (s == 3 ? 85 : 5); n++
        }
      }
    }' "$recorded" >"$out"
}

# Peak resident memory (kB) and wall time (s) of one run, its output thrown away; a run that
# does not read the whole trace (a hardware error, a time that goes back) measures nothing.
measure() {
  if ! /usr/bin/time -f '%M %e' -o "$work/time" "$sim" "$@" >/dev/null; then
    echo "trace_memory.sh: lcdtext-sim $* did not read the trace to its end" >&2
    exit 1
  fi
}

echo "lcdtext-sim: $sim; $(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for lines in "${sizes[@]}"; do
  trace=$work/trace-$lines.log
  make_trace "$lines" "$trace"
  bytes=$(stat -c %s "$trace")
  for view in --screen --trace; do
    peak=0
    times=()
    for ((r = 0; r < rounds; r++)); do
      measure --qemu-trace "$trace" --fast "$view"
      read -r kb seconds <"$work/time"
      ((kb > peak)) && peak=$kb
      times+=("$seconds")
    done
    best=$(printf '%s\n' "${times[@]}" | sort -g | head -1)
    awk -v l="$lines" -v b="$bytes" -v v="$view" -v p="$peak" -v t="$best" -v all="${times[*]}" \
      'BEGIN { printf "%9d lines (%4d MB) --fast %-8s peak RSS %7.1f MB   best %6.2f s  (%s)\n",
               l, b / 1e6, v, p / 1024, t, all }'
  done
  rm -f "$trace"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
