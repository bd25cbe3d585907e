# The guest's side of the result protocol that tests/vm/vmguest/guest.h describes, for any
# POSIX shell in a guest (busybox sh, dash, bash). Source it, then:
#   vmguest_open /dev/ttyS1        take the result port, say that the test begins
#   vmguest_say TEXT...            one line of plain output
#   vmguest_part NAME FILE         a file's bytes, exactly, as the part NAME
#   vmguest_request TEXT...        ask the host; prints its answer
#                                  (vmguest_request monitor set_link n0 off)
#   vmguest_end STATUS             the test is over with STATUS; power off after it

vmguest_open() {
  exec 9<>"$1"
  stty -F "$1" raw -echo 2>/dev/null # bytes as they are: no line-end translation, no echo
  echo VMGUEST-BEGIN >&9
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

vmguest_end() {
  echo "VMGUEST-END $1" >&9
}
