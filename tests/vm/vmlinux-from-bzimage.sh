#!/usr/bin/env bash
# Takes the ELF kernel (vmlinux) out of a bzImage: QEMU boots it through its PVH entry,
# without the decompressor's seconds under TCG.
#
#   vmlinux-from-bzimage.sh BZIMAGE OUT
set -euo pipefail

bzimage=$1
out=$2

# The bzImage's payload is an XZ stream; decompressed it is the ELF vmlinux.
offset=$(LC_ALL=C grep -m1 -obUaP '\xfd7zXZ\x00' "$bzimage" | cut -d: -f1)
# xz stops at the stream's end, which cuts tail short: only xz's status counts.
{ tail -c +$((offset + 1)) "$bzimage" || true; } | xz -dc --single-stream >"$out"
