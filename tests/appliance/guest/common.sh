# What the appliance's cases share; each case's run.sh sources it after vmguest.sh. The case's
# files are in /run/case.

feed=/run/lcdtext.feed
lcd_gid=$(getent group lcd | cut -d: -f3)

# Runs a command as a member of group lcd, or as a user outside it (both as nobody).
as_member() { setpriv --reuid=nobody --regid=nogroup --groups="$lcd_gid" "$@"; }
as_outsider() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }

# The bytes waiting in the feed's pipe.
unread() { perl /run/case/fifo-unread "$feed"; }

# The service's process, 0 when it has none.
main_pid() { systemctl show --property=MainPID --value lcdtext.service; }

# The service runs a process other than $1 (0: any).
running_other_than() {
  pid=$(main_pid)
  [ "$pid" != 0 ] && [ "$pid" != "$1" ] && systemctl --quiet is-active lcdtext.service
}

# The number of read(2), as /proc/<pid>/syscall shows it: 3 on i386, 0 on x86_64.
case $(uname -m) in
x86_64) read_call=0 ;;
*) read_call=3 ;;
esac

# lcdtext has taken every line from the pipe and shown it: the pipe empty and the process
# blocked in read(2).
idle() {
  pid=$(main_pid)
  [ "$pid" != 0 ] && [ "$(unread)" = 0 ] &&
    [ "$(cut -d' ' -f1 "/proc/$pid/syscall" 2>/dev/null)" = "$read_call" ]
}

# Wait for those, 30 and 60 s at the guest's pace, and say so when they did not come.
wait_running() {
  vmguest_wait 30 running_other_than "$1" && return 0
  vmguest_say "note lcdtext.service did not start"
  return 1
}
wait_idle() {
  vmguest_wait 60 idle && return 0
  vmguest_say "note lcdtext did not finish its lines"
  return 1
}

# Says whether the pipe and the service are up (as "KEY socket service") and how the pipe is
# made (as "feed ..."), has the host mark MARK, then writes FILE's lines into the pipe as a
# member and waits until lcdtext has shown them: up_then_write KEY MARK FILE.
up_then_write() {
  vmguest_say "$1 $(systemctl is-active lcdtext.socket) $(systemctl is-active lcdtext.service)"
  vmguest_say "feed $(stat -c '%U %G %a %F' "$feed")"
  vmguest_request mark "$2" >/dev/null
  as_member perl /run/case/feed-write "$3"
  wait_idle
}

# Parts (files for the host) are kept and sent at the end, after every plain line: a part
# reaches up to the next marker, so a line said after it would count as part of it.
parts=/tmp/parts
mkdir -p "$parts"
keep() { cp "$2" "$parts/$1"; }              # keep NAME FILE
send() {                                     # send NAME COMMAND...: its output and errors
  send_name=$1
  shift
  "$@" >"$parts/$send_name" 2>&1
}
finish() {                                   # sends the parts; the test is over
  for part in "$parts"/*; do
    [ -e "$part" ] && vmguest_part "${part##*/}" "$part"
  done
  vmguest_end 0
}
