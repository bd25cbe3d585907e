#!/usr/bin/env bash
# Fetches Debian's current amd64 kernel for the guests, and the headers and kbuild of exactly
# its version for building test modules, into DIR (inside the build tree); nothing is
# installed, and nothing outside DIR is written. A DIR that holds a finished fetch is kept:
# remove it to fetch again.
#
#   fetch-kernel.sh DIR
#
# Leaves: DIR/vmlinux (the ELF kernel inside the bzImage, which QEMU boots through its PVH
# entry), DIR/modules (the kernel's lib/modules/<release>), DIR/headers (the amd64 headers,
# ready for `make -C DIR/headers M=...`), DIR/release and DIR/version.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
dir=$1
if [ -f "$dir/ready" ]; then
  echo "cached in $dir: Debian's kernel $(cat "$dir/release") ($(cat "$dir/version"))"
  exit 0
fi
rm -rf "$dir"
mkdir -p "$dir/debs" "$dir/root"
cd "$dir"

# The kernel that linux-image-amd64 points at now, e.g. linux-image-6.1.0-59-amd64.
image_package() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }'
}
image=$(image_package)
if [ -z "$image" ]; then
  echo "apt knows no linux-image-amd64: updating its lists" >&2
  apt-get update -q >&2
  image=$(image_package)
fi
[ -n "$image" ] || { echo "no Debian kernel package found" >&2; exit 1; }
release=${image#linux-image-}
abi=${release%-amd64}

start=$(date +%s.%N)
(cd debs && apt-get download -q "$image")
version=$(dpkg-deb -f debs/"$image"_*.deb Version)
(cd debs && apt-get download -q "linux-headers-$release=$version" \
  "linux-headers-$abi-common=$version")
kbuild=$(dpkg-deb -f debs/linux-headers-"$release"_*.deb Depends | tr ',' '\n' |
  sed -n 's/^ *\(linux-kbuild-[0-9.]*\).*/\1/p')
(cd debs && apt-get download -q "$kbuild=$version") # an older kbuild is listed too: pin it
echo "downloaded in $(echo "$(date +%s.%N) - $start" | bc) s: $(du -sh debs | cut -f1)"

for deb in debs/*.deb; do
  dpkg-deb -x "$deb" root
done
# The headers include their common part by its installed path; point it at the copy here.
sed -i "s|^include /usr/src/|include $PWD/root/usr/src/|" "root/usr/src/linux-headers-$release/Makefile"
ln -sfn "root/usr/src/linux-headers-$release" headers
ln -sfn "root/lib/modules/$release" modules

"$here/vmlinux-from-bzimage.sh" "root/boot/vmlinuz-$release" vmlinux.new
readelf -n vmlinux.new | grep -q 'Xen' || { echo "no PVH entry note in the kernel" >&2; exit 1; }
mv vmlinux.new vmlinux
rm -rf debs

echo "$release" >release
echo "$version" >version
touch ready
echo "fetched Debian's kernel $release ($version) into $dir"
