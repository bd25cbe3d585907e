# The appliance as it boots, left alone: the pipe and the service as the package set them up
# (with no drop-in), a user outside group lcd refused, a member's lines on the panel, and how
# the running service is confined. Nothing is written to the feed before the outsider tries.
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
send journal journalctl --boot --no-pager --output=cat --unit=lcdtext.socket --unit=lcdtext.service
finish
