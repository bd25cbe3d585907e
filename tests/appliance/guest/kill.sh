# The service killed in the middle of a burst, the lines for screens 1 to 6 written with one
# write. Screen 1 is shown first, so that lcdtext takes seconds to show the burst's first
# (long) line; it is stopped once it has taken that line and then killed, and the bytes still
# in the pipe are counted before the restart (2 s later) takes them. Then each screen is
# shown by a screen command. The host marks the moment of the kill in the port log.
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
# Stopped the moment it has taken the first line, however long systemctl then takes to start.
perl /run/case/fifo-unread "$feed" $after_first "$(vmguest_seconds 60)" >/dev/null
kill -STOP "$killed"
systemctl kill --signal=KILL lcdtext.service
vmguest_request mark kill >/dev/null
vmguest_say "left $(unread)"

wait_running "$killed"
vmguest_say "restarts $(systemctl show --property=NRestarts --value lcdtext.service)"
wait_idle
as_member perl /run/case/feed-write /run/case/screens
wait_idle
send journal journalctl --boot --no-pager --output=cat --unit=lcdtext.service
finish
