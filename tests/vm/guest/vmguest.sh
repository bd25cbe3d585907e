# The guest's side of the result protocol that tests/vm/vmguest/guest.h describes, for any
# POSIX shell in a guest (busybox sh, dash, bash). Source it, then:
#   vmguest_open /dev/ttyS1        take the result port, say that the test begins
#   vmguest_say TEXT...            one line of plain output
#   vmguest_part NAME FILE         a file's bytes, exactly, as the part NAME
#   vmguest_request TEXT...        ask the host; prints its answer
#                                  (vmguest_request monitor set_link n0 off)
#   vmguest_end STATUS             the test is over with STATUS; returns once the host has
#                                  it all: power off after it
# Deadlines in the guest follow the machine: the host measured this guest's boot, and any wait
# takes its limit from these, which stretch it by the guest's pace (guest.h):
#   vmguest_seconds N              N seconds at this guest's pace, whole (at least N)
#   vmguest_wait N COMMAND...      runs COMMAND every tenth of a second until it succeeds, for
#                                  at most vmguest_seconds N; fails when it never did

vmguest_open() {
  exec 9<>"$1"
  stty -F "$1" raw -echo 2>/dev/null # bytes as they are: no line-end translation, no echo
  echo VMGUEST-BEGIN >&9
  vmguest_pace=$(vmguest_request pace) # in hundredths
  case $vmguest_pace in
  '' | *[!0-9]*) vmguest_pace=100 ;;
  esac
}

vmguest_seconds() {
  echo $((($1 * ${vmguest_pace:-100} + 99) / 100))
}

vmguest_wait() {
  vmguest_tries=$(($(vmguest_seconds "$1") * 10))
  shift
  until "$@"; do
    vmguest_tries=$((vmguest_tries - 1))
    [ "$vmguest_tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

vmguest_say() {
  echo "$*" >&9
}

vmguest_part() {
  echo "VMGUEST-PART $1" >&9
  base64 <"$2" >&9
  echo VMGUEST-PART-END >&9
}

vmguest_request() {
  echo "VMGUEST-REQUEST $*" >&9
  IFS= read -r vmguest_reply <&9
  vmguest_reply=${vmguest_reply#VMGUEST-REPLY}
  echo "${vmguest_reply# }"
}

# The host answers the end marker once it has it: until then the port may still hold what
# was sent, which powering off would lose.
vmguest_end() {
  echo "VMGUEST-END $1" >&9
  IFS= read -r vmguest_reply <&9
}
