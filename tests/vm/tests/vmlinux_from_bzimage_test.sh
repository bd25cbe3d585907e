#!/usr/bin/env bash
# vmlinux-from-bzimage.sh on bzImages made here: Debian's kernels carry their ELF kernel as
# an XZ stream (Debian 12) or a zstd frame (Debian 13), each followed, as the kernel's build
# appends it, by the decompressed size. A kernel it cannot unpack must fail saying why, not
# leave the suite's fetch to end without a word.
#
#   vmlinux_from_bzimage_test.sh SCRIPT WORK_DIR
set -euo pipefail

script=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# The payload: any ELF file will do (its first bytes are all that the script looks at).
elf=$(type -P env)

# A bzImage: the boot sector and setup header (setup_sects, "HdrS", protocol 2.15,
# payload_offset and payload_length at their places), 512 * setup_sects bytes of setup, then
# the protected-mode code with the payload at payload_offset inside it.
make_bzimage() {  # PAYLOAD OUT [SIGNATURE]
  python3 - "$1" "$2" "${3:-HdrS}" <<'PY'
import struct, sys
payload = open(sys.argv[1], 'rb').read()
setup_sects = 3
offset = 0x2cc
boot = bytearray((setup_sects + 1) * 512)
boot[0x1f1] = setup_sects
boot[0x202:0x206] = sys.argv[3].encode()
struct.pack_into('<H', boot, 0x206, 0x020f)
struct.pack_into('<II', boot, 0x248, offset, len(payload))
code = bytes(range(256)) * 2 + b'\x90' * (offset - 512)
open(sys.argv[2], 'wb').write(bytes(boot) + code + payload + b'\xcc' * 4096)
PY
}

# The kernel's build appends the decompressed size to the compressed stream.
with_size() { cat; printf "$(printf '\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24)))"; }
size=$(stat -c %s "$elf")
xz -c --check=crc32 "$elf" | with_size "$size" >payload.xz
zstd -q -c "$elf" | with_size "$size" >payload.zst
gzip -c "$elf" | with_size "$size" >payload.gz
echo "no kernel" >text
xz -c --check=crc32 text | with_size "$(stat -c %s text)" >payload-not-elf.xz

failures=0
# name | payload | header signature | expected status | what the output or message must hold
while IFS='|' read -r name payload signature status expect; do
  make_bzimage "$payload" "$name.bzImage" "$signature"
  set +e
  "$script" "$name.bzImage" "$name.vmlinux" 2>"$name.err"
  actual=$?
  set -e
  ok=true
  [ "$actual" -eq "$status" ] || ok=false
  if [ "$expect" = ELF ]; then
    cmp -s "$elf" "$name.vmlinux" || ok=false
  else
    grep -qF -- "$expect" "$name.err" || ok=false
  fi
  if $ok; then
    echo "ok: $name"
  else
    echo "FAILED: $name: status $actual (expected $status), expected '$expect'; its messages:"
    sed 's/^/  /' "$name.err"
    failures=$((failures + 1))
  fi
done <<'CASES'
xz|payload.xz|HdrS|0|ELF
zstd|payload.zst|HdrS|0|ELF
gzip|payload.gz|HdrS|1|a gzip payload, which it cannot take out (it takes xz and zstd)
not-elf|payload-not-elf.xz|HdrS|1|its payload is no ELF kernel
not-bzimage|payload.xz|MZxx|1|no bzImage (no "HdrS" header)
CASES
[ "$failures" -eq 0 ]
