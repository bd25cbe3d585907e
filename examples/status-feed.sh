#!/bin/sh
# Shows the appliance's status on the panel: screen 1 the host name and the time, screen 2 the
# network address and whether the interface has a link; the panel switches between the two.
#
#   examples/status-feed.sh | lcdtext                   on the appliance (needs CAP_SYS_RAWIO)
#   examples/status-feed.sh | build/bin/lcdtext-sim     anywhere, on the emulated panel
#
# The appliance's package installs it as /usr/libexec/lcdtext/status-feed, which
# lcdtext-status.service runs into the panel's pipe. miiprobe needs CAP_NET_ADMIN for most
# current drivers (the service gives it that); without it the link shows as "no link".
#
# Settings, from the environment:
#   IFACE     the Ethernet interface to report (eth0)
#   INTERVAL  seconds each screen stays up (5)
#   ROUNDS    how many times to show both screens; 0 runs until stopped (0)
#   MIIPROBE  the link probe to run (miiprobe, from PATH; in a build tree, build/sbin/miiprobe)
set -u

IFACE=${IFACE:-eth0}
INTERVAL=${INTERVAL:-5}
ROUNDS=${ROUNDS:-0}
MIIPROBE=${MIIPROBE:-miiprobe}

# Without a probe every link shows as down, which is what the panel would then say: say why.
if ! command -v "$MIIPROBE" >/dev/null 2>&1; then
  echo "status-feed.sh: $MIIPROBE: not found (set MIIPROBE to its path)," \
    "so the panel shows \"$IFACE no link\"" >&2
fi

# One row of a screen; the panel shows 20 characters, so the text is cut there.
row() {
  printf '%s:%s:%.20s\n' "$1" "$2" "$3"
}

address() {
  found=$(ip -4 -o addr show dev "$IFACE" 2>/dev/null | awk '{ split($4, a, "/"); print a[1]; exit }')
  echo "${found:-no address}"
}

# miiprobe ends with 0 when the interface has a link and with 1 when it has none (or when the
# driver cannot tell); its sentence on standard output is not needed here.
link_state() {
  if "$MIIPROBE" "$IFACE" >/dev/null 2>&1; then
    echo "$IFACE link up"
  else
    echo "$IFACE no link"
  fi
}

round=0
while [ "$ROUNDS" -eq 0 ] || [ "$round" -lt "$ROUNDS" ]; do
  # Each screen is filled while the other one is up, so a switch draws it once, complete.
  row 1 1 "$(uname -n)"
  row 1 2 "$(date '+%H:%M %a %d %b')"
  row 0 1 screen
  sleep "$INTERVAL"
  row 2 1 "$(address)"
  row 2 2 "$(link_state)"
  row 0 2 screen
  sleep "$INTERVAL"
  round=$((round + 1))
done
