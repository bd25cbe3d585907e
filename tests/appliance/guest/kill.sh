# The service killed in the middle of a burst, the lines for screens 1 to 6 written with one
# write. Screen 1 is shown first, so that lcdtext takes seconds to show the burst's first
# (long) line. The moment it has taken that line it is stopped (the host marks the moment in
# the port log: the killed lcdtext latches nothing after it), the bytes still in the pipe
# are counted, and it is killed; none of that races the restart, however slow the machine.
# Then each screen is shown by a screen command.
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
send journal journalctl --boot --no-pager --output=cat --unit=lcdtext.service
finish
