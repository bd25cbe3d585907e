#!/usr/bin/env bash
# Takes the ELF kernel (vmlinux) out of a bzImage: QEMU boots it through its PVH entry,
# without the decompressor's seconds under TCG. Debian 12's kernels carry it as an XZ
# stream, Debian 13's as a zstd frame; any other compression fails, naming it.
#
#   vmlinux-from-bzimage.sh BZIMAGE OUT
set -euo pipefail

bzimage=$1
out=$2
fail() {
  echo "vmlinux-from-bzimage.sh: $bzimage: $*" >&2
  exit 1
}

# Little-endian unsigned fields of the setup header (the kernel's boot protocol).
field() {  # OFFSET BYTES
  od -An -tu"$2" -j "$1" -N "$2" --endian=little "$bzimage" | tr -d ' '
}
[ "$(head -c 518 "$bzimage" | tail -c 4)" = HdrS ] || fail 'no bzImage (no "HdrS" header)'
setup_sects=$(field $((0x1f1)) 1)
payload_offset=$(field $((0x248)) 4)
payload_length=$(field $((0x24c)) 4)
[ "$payload_length" -gt 4 ] || fail "its header gives no payload (boot protocol before 2.08?)"
# The payload sits payload_offset bytes into the protected-mode code, which follows the boot
# sector and setup_sects sectors of setup. Its last 4 bytes are the decompressed size, which
# the kernel's build appends and no decompressor reads. (tail ends on a broken pipe once
# head has its bytes: only head's status counts.)
payload() {
  { tail -c +$(((setup_sects + 1) * 512 + payload_offset + 1)) "$bzimage" || true; } |
    head -c $((payload_length - 4))
}

case $(payload | head -c 6 | od -An -tx1 | tr -d ' \n') in
  fd377a585a00) payload | xz -dc >"$out" || fail "its XZ payload does not decompress" ;;
  28b52ffd*) payload | zstd -dc >"$out" || fail "its zstd payload does not decompress" ;;
  1f8b*) fail "a gzip payload, which it cannot take out (it takes xz and zstd)" ;;
  *) fail "a payload of an unknown kind, which it cannot take out (it takes xz and zstd)" ;;
esac
[ "$(head -c 4 "$out" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || fail "its payload is no ELF kernel"
