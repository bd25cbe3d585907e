# The package with systemd running. dpkg --purge: the units stop and none of the package's
# files stay; dpkg -i again: the pipe and the service come back and a member's lines reach
# the panel. Then an upgrade (dpkg -i over the installed package) while a member's writer
# holds the pipe open and writes a line every fifth of a second: the service restarts and
# the pipe stays, so the writer sees no error, and its lines after the restart reach the new
# lcdtext: screen 5 gets them, and its last line shows that screen.
. /run/case/vmguest.sh
. /run/case/common.sh
vmguest_open /dev/ttyS1

wait_running 0
dpkg --listfiles lcdtext >/tmp/files
send purge dpkg --purge lcdtext
vmguest_say "purge-status $(dpkg-query --show --showformat='${Status}' lcdtext 2>&1)"
vmguest_say "after-purge $(systemctl is-active lcdtext.socket) $(systemctl is-active lcdtext.service)"
while IFS= read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then echo "$path"; fi
done </tmp/files >/tmp/left
ls -d /etc/systemd/system/lcdtext* /etc/systemd/system/*/lcdtext* \
  /var/lib/systemd/deb-systemd-helper-*/lcdtext* /var/lib/systemd/deb-systemd-helper-*/*/lcdtext* \
  "$feed" >>/tmp/left 2>/dev/null
keep left /tmp/left

send install dpkg --install /run/case/lcdtext.deb
vmguest_say "install-status $(dpkg-query --show --showformat='${Status}' lcdtext)"
wait_running 0
vmguest_say "after-install $(systemctl is-active lcdtext.socket) $(systemctl is-active lcdtext.service)"
vmguest_say "feed $(stat -c '%U %G %a %F' "$feed")"
vmguest_request mark installed >/dev/null
as_member perl /run/case/feed-write /run/case/feed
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
