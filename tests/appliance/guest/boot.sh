# The appliance as it boots, left alone: the pipe and the service as the package set them up
# (with no drop-in), a user outside group lcd refused, a member's lines on the panel, and how
# the running service is confined. Nothing is written to the feed before the outsider tries.
# Then the status feed, enabled: what it shows of the machine and its link, and its sandbox.
. /run/case/vmguest.sh
. /run/case/common.sh
vmguest_open /dev/ttyS1

vmguest_say "socket $(systemctl is-active lcdtext.socket)"
vmguest_say "service $(systemctl is-active lcdtext.service)"
vmguest_say "feed $(stat -c '%U %G %a %F' "$feed")"
for unit in lcdtext.socket lcdtext.service; do
  vmguest_say "$unit-dropins $(systemctl show --property=DropInPaths --value "$unit")"
  keep "$unit" "$(systemctl show --property=FragmentPath --value "$unit")"
done

as_outsider sh -c "echo '1:1:not in group lcd' > $feed" 2>/tmp/outsider
vmguest_say "outsider-status $?"
keep outsider /tmp/outsider

# A status script's way: one line per open, write and close.
as_member sh -c "while IFS= read -r line; do printf '%s\n' \"\$line\" > $feed; done" \
  </run/case/feed
vmguest_say "member-status $?"
wait_idle

pid=$(main_pid)
send security systemd-analyze security --no-pager lcdtext.service
keep status "/proc/$pid/status"
keep net "/proc/$pid/net/dev"
keep mounts "/proc/$pid/mountinfo"

# The status feed, enabled as an administrator would, once the machine has its network (the
# e1000 card, eth0, on a hub of its own: nothing leaves the guest). A screen every 2 s.
vmguest_request mark status >/dev/null
# udev loads the card's driver while the case already runs: on a loaded host its interface
# can come after the case reaches here, and an address given before then is never given.
vmguest_wait 30 test -e /sys/class/net/eth0 || vmguest_say "note eth0 did not appear"
{ ip address add 192.0.2.10/24 dev eth0 && ip link set eth0 up; } 2>/tmp/network
vmguest_say "network $?"
keep network /tmp/network
mkdir -p /etc/systemd/system/lcdtext-status.service.d
printf '[Service]\nEnvironment=INTERVAL=2\n' >/etc/systemd/system/lcdtext-status.service.d/interval.conf
systemctl enable --now lcdtext-status.service 2>/tmp/enable
vmguest_say "status-enable $?"
keep status-enable /tmp/enable
vmguest_say "status-active $(systemctl is-active lcdtext-status.service)"
keep lcdtext-status.service "$(systemctl show --property=FragmentPath --value lcdtext-status.service)"
# The unit is active from the moment systemd forks its process, before that process has its
# user, capabilities and sandbox: it is looked at once its shell has opened the pipe.
status_main_pid() { systemctl show --property=MainPID --value lcdtext-status.service; }
status_output() { readlink "/proc/$(status_main_pid)/fd/1"; }
feeding() { [ "$(status_output)" = "$feed" ]; }
vmguest_wait 30 feeding || vmguest_say "note the status feed did not open the pipe"
status_pid=$(status_main_pid)
vmguest_say "status-output $(readlink "/proc/$status_pid/fd/1")"
vmguest_say "lcd-gid $lcd_gid"
keep status-status "/proc/$status_pid/status"

# What the panel shows, from the port's log so far: the host name on screen 1, then the
# address and the link on screen 2; after the monitor takes the card's link away, no link.
shows() { case $(vmguest_request panel) in *"$1"*) return 0 ;; esac; return 1; }
# A row counts once it is whole, padded to the panel's width: it is written a character at a
# time, over what the row showed before.
vmguest_wait 30 shows "|appliance           |" && vmguest_say "shown-host $(vmguest_request panel)"
vmguest_wait 30 shows "|eth0 link up        |" && vmguest_say "shown-link $(vmguest_request panel)"
vmguest_say "link-off [$(vmguest_request monitor set_link n0 off)]"
vmguest_request mark link-off >/dev/null
vmguest_wait 30 shows "|eth0 no link        |" && vmguest_say "shown-no-link $(vmguest_request panel)"
systemctl stop lcdtext-status.service

send status-security systemd-analyze security --no-pager lcdtext-status.service
send journal journalctl --boot --no-pager --output=cat --unit=lcdtext.socket --unit=lcdtext.service
send status-journal journalctl --boot --no-pager --output=cat --unit=lcdtext-status.service
finish
