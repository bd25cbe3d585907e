# dpkg --purge and dpkg -i again, with systemd running: the units stop and none of the
# package's files stay; installed again, the pipe and the service come back and a member's
# lines reach the panel.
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
up_then_write after-install installed /run/case/feed
finish
