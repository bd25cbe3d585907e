# The service restarted twice. First killed in the middle of a burst, the lines for screens 1
# to 6 written with one write. Screen 1 is shown first, so that lcdtext takes seconds to show
# the burst's first (long) line. The moment it has taken that line it is stopped (the host
# marks the moment in the port log: the killed lcdtext latches nothing after it), the bytes
# still in the pipe are counted, and it is killed; none of that races the restart, however
# slow the machine. Then each screen is shown by a screen command. Then an upgrade (dpkg -i over the installed package) while a member's writer holds the
# pipe open and writes a line every fifth of a second: the service restarts and the pipe
# stays, so the writer sees no error, and its lines after the restart reach the new lcdtext:
# screen 5 gets them, and its last line shows that screen.
. /run/case/vmguest.sh
. /run/case/common.sh
vmguest_open /dev/ttyS1

wait_running 0
as_member perl /run/case/feed-write /run/case/before
wait_idle
killed=$(main_pid)
size=$(wc -c </run/case/burst)
after_first=$((size - $(head -n 1 /run/case/burst | wc -c)))
as_member perl /run/case/feed-write /run/case/burst
perl /run/case/fifo-unread "$feed" $after_first "$(vmguest_seconds 60)" >/dev/null
kill -STOP "$killed"
vmguest_request mark kill >/dev/null
left=$(unread)
systemctl kill --signal=KILL lcdtext.service
vmguest_say "left $left"

wait_running "$killed"
vmguest_say "restarts $(systemctl show --property=NRestarts --value lcdtext.service)"
wait_idle
as_member perl /run/case/feed-write /run/case/screens
wait_idle

# The upgrade, with a writer that opened the pipe once and keeps writing.
socket_before=$(systemctl show --property=InvocationID --value lcdtext.socket)
service_before=$(systemctl show --property=InvocationID --value lcdtext.service)
before_pid=$(main_pid)
as_member sh -c 'exec >/run/lcdtext.feed
  n=0
  while [ ! -e /tmp/upgraded ]; do
    n=$((n + 1))
    printf "5:1:line %s\n" "$n"
    sleep 0.2
  done
  printf "5:2:after the upgrade\n0:5:screen\n"
  echo "$n" >/tmp/writer-lines' 2>/tmp/writer-errors &
writer=$!
vmguest_request mark upgrade >/dev/null
send upgrade dpkg --install /run/case/lcdtext.deb
vmguest_say "upgrade-status $(dpkg-query --show --showformat='${Status}' lcdtext)"
wait_running "$before_pid"
touch /tmp/upgraded # the writer's last lines, for the new lcdtext
wait "$writer"
vmguest_say "writer $?"
vmguest_say "writer-lines $(cat /tmp/writer-lines)"
keep writer-errors /tmp/writer-errors
vmguest_say "socket-kept $([ "$(systemctl show --property=InvocationID --value lcdtext.socket)" = "$socket_before" ] && echo yes || echo no)"
vmguest_say "service-restarted $([ "$(systemctl show --property=InvocationID --value lcdtext.service)" != "$service_before" ] && echo yes || echo no)"
wait_idle
send journal journalctl --boot --no-pager --output=cat --unit=lcdtext.socket --unit=lcdtext.service
finish
