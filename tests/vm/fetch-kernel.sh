#!/usr/bin/env bash
# Fetches the current amd64 kernel of the Debian this machine runs (6.1 on Debian 12, 6.12 on
# Debian 13) for the guests, and the headers and kbuild of exactly its version for building
# test modules, into DIR (inside the build tree); nothing is installed, and nothing outside
# DIR is written. A DIR that holds a finished fetch is kept: remove it to fetch again.
#
#   fetch-kernel.sh DIR
#   fetch-kernel.sh --host-packages     the Debian packages that building a module against
#                                       those headers needs on this machine (.ci/install-deps)
#
# Leaves: DIR/vmlinux (the ELF kernel inside the bzImage, which QEMU boots through its PVH
# entry), DIR/modules (the kernel's modules folder, lib/modules/<release> or
# usr/lib/modules/<release>, its modules as Debian ships them: .ko or .ko.xz), DIR/headers
# (the amd64 headers, ready for `make -C DIR/headers M=...`), DIR/release and DIR/version.
set -eEuo pipefail
# A step that fails is named once, by the script's own shell (a subshell's failure is its).
trap 'status=$?; [ "$BASH_SUBSHELL" -gt 0 ] ||
  echo "fetch-kernel.sh: failed (status $status) at line $LINENO: $BASH_COMMAND" >&2' ERR

here=$(cd "$(dirname "$0")" && pwd)

# The kernel that linux-image-amd64 points at now, e.g. linux-image-6.1.0-59-amd64. (awk
# reads to the end: apt-cache, cut short, would end on a broken pipe.)
image_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '/Depends: linux-image-/ && !found { print $2; found = 1 }'
}

# A package's dependencies, the first of each set of alternatives, without versions.
depends_of() {
  apt-cache show --no-all-versions "$1" | sed -n 's/^Depends: //p' | tr ',' '\n' |
    sed 's/|.*//; s/(.*)//; s/ //g' | grep .
}

# What make needs to build a module against the headers: their compiler (Debian 13's
# headers name gcc-14; Debian 12's name linux-compiler-gcc-12-x86, a meta-package for
# gcc-12, taken as what it stands for: installed itself, it also upgrades the machine's
# linux-libc-dev) and what kbuild's own tools need (pahole for the modules' type
# information on 6.12, their libraries); not the kernel's packages, which the fetch unpacks.
host_packages() {
  local image headers kbuild
  image=$(image_package)
  [ -n "$image" ] || { echo "fetch-kernel.sh: apt knows no linux-image-amd64" >&2; return 1; }
  headers=linux-headers-${image#linux-image-}
  kbuild=$(depends_of "$headers" | grep '^linux-kbuild-')
  { depends_of "$headers" && depends_of "$kbuild"; } | while read -r package; do
    case $package in
      linux-compiler-*) depends_of "$package" ;;
      linux-image-* | linux-headers-* | linux-kbuild-* | linux-base) ;;
      *) echo "$package" ;;
    esac
  done | sort -u
}

if [ "${1:-}" = --host-packages ]; then
  host_packages
  exit
fi

dir=$1
if [ -f "$dir/ready" ]; then
  echo "cached in $dir: Debian's kernel $(cat "$dir/release") ($(cat "$dir/version"))"
  exit 0
fi
rm -rf "$dir"
mkdir -p "$dir/debs" "$dir/root"
cd "$dir"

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
  sed -n 's/^ *\(linux-kbuild-[^ ,]*\).*/\1/p')
(cd debs && apt-get download -q "$kbuild=$version") # an older kbuild is listed too: pin it
echo "downloaded in $(echo "$(date +%s.%N) - $start" | bc) s: $(du -sh debs | cut -f1)"

for deb in debs/*.deb; do
  dpkg-deb -x "$deb" root
done
# The headers include their common part by its installed path; point it at the copy here.
sed -i "s|^include /usr/src/|include $PWD/root/usr/src/|" "root/usr/src/linux-headers-$release/Makefile"
ln -sfn "root/usr/src/linux-headers-$release" headers
# Debian 13 moved the modules under /usr.
for modules in "root/usr/lib/modules/$release" "root/lib/modules/$release"; do
  [ -d "$modules" ] && break
done
[ -d "$modules" ] || { echo "no modules folder for $release in $image" >&2; exit 1; }
ln -sfn "$modules" modules

"$here/vmlinux-from-bzimage.sh" "root/boot/vmlinuz-$release" vmlinux.new
readelf -n vmlinux.new | grep -q 'Xen' || { echo "no PVH entry note in the kernel" >&2; exit 1; }
mv vmlinux.new vmlinux
rm -rf debs

echo "$release" >release
echo "$version" >version
touch ready
echo "fetched Debian's kernel $release ($version) into $dir"
