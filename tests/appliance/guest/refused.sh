# Port access refused: a drop-in takes CAP_SYS_RAWIO away. lcdtext asks for port access at
# each line, so every start fails at the line it takes: seven lines for five starts, and the
# service must give up after the fifth. The start counter begins at the manual start.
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
vmguest_say "socket $(systemctl is-active lcdtext.socket)"
send journal journalctl --boot --no-pager --output=cat --unit=lcdtext.service
finish
