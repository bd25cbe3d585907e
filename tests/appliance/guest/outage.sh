# An outage and its end. Port access refused: a drop-in takes CAP_SYS_RAWIO away. lcdtext
# asks for port access at each line, so every start fails at the line it takes: seven lines
# for five starts, and the service must give up after the fifth, the socket with it. The
# start counter begins at the manual start. While it is down, writers are refused, root as
# well as a member of lcd; then a plain file stands where the pipe was, as a root writer
# leaves one where nothing is in its way. The cause mended, reset-failed and a start of both
# units bring the pipe back, and a member's lines reach the panel.
. /run/case/vmguest.sh
. /run/case/common.sh
vmguest_open /dev/ttyS1

wait_running 0
mkdir -p /run/systemd/system/lcdtext.service.d
printf '[Service]\nCapabilityBoundingSet=\nAmbientCapabilities=\n' \
  >/run/systemd/system/lcdtext.service.d/no-rawio.conf
systemctl daemon-reload
systemctl stop lcdtext.service
systemctl reset-failed lcdtext.service
systemctl start lcdtext.service
vmguest_request mark start >/dev/null
as_member perl /run/case/feed-write /run/case/lines

failed() { [ "$(systemctl is-failed lcdtext.service)" = failed ]; }
vmguest_wait 60 failed
sleep "$(vmguest_seconds 5)" # two restart delays: time enough for a start that should not come
vmguest_say "state $(systemctl is-failed lcdtext.service)"
vmguest_say "result $(systemctl show --property=Result --value lcdtext.service)"
vmguest_say "restarts $(systemctl show --property=NRestarts --value lcdtext.service)"
vmguest_say "socket $(systemctl is-failed lcdtext.socket)"
vmguest_say "socket-result $(systemctl show --property=Result --value lcdtext.socket)"

# While it is down: what stands at the pipe's path, and what writers are told.
vmguest_say "outage-feed $(stat -c '%U %G %F' "$feed") -> $(readlink "$feed")"
(echo "1:1:root in the outage" >"$feed") 2>/tmp/root-writer
vmguest_say "root-writer $?"
keep root-writer /tmp/root-writer
as_member sh -c "echo '1:1:member in the outage' > $feed" 2>/tmp/member-writer
vmguest_say "member-writer $?"
keep member-writer /tmp/member-writer
vmguest_say "outage-feed-after $(stat -c '%F' "$feed")"
vmguest_say "still $(systemctl is-failed lcdtext.service)"
send status systemctl status --no-pager --lines=0 lcdtext.socket lcdtext.service

# A plain file in the pipe's place, with a line in it.
rm "$feed"
echo "1:1:into a file" >"$feed"
vmguest_say "file-feed $(stat -c '%U %G %F' "$feed")"

# The cause mended, as the administrator brings the panel back.
rm /run/systemd/system/lcdtext.service.d/no-rawio.conf
systemctl daemon-reload
systemctl reset-failed
systemctl start lcdtext.socket lcdtext.service 2>/tmp/start
vmguest_say "start $?"
keep start /tmp/start
wait_running 0
up_then_write back back /run/case/back
send journal journalctl --boot --no-pager --output=cat --unit=lcdtext.service
send socket-journal journalctl --boot --no-pager --output=cat --unit=lcdtext.socket
finish
