#!/usr/bin/env bash
# Builds an appliance's disk image in DIR (inside the build tree), made by mmdebstrap from the
# Debian mirrors this machine's apt uses (debian-sources.sh), with systemd as PID 1, Debian's
# kernel, and the lcdtext package installed by dpkg -i. IMAGE is one of
#   i386    Debian 12 (bookworm) for i386 with the 32-bit kernel linux-image-686: the
#           appliance as it ships, a 32-bit machine; Debian 12 is the last Debian with a
#           32-bit x86 kernel
#   amd64   Debian 13 (trixie) for amd64 with linux-image-amd64: the appliance on the Debian
#           that is installed today
#
#   build-image.sh base IMAGE DIR       the root file system, DIR/base-<key>.tar: kept, and
#                                       made again only when what goes into it changes (<key>)
#   build-image.sh image IMAGE DIR DEB  DIR/appliance.img (ext4, the whole disk), DIR/vmlinuz
#                                       and DIR/initrd.img: the base unpacked, DEB installed,
#                                       the test-case unit added; made anew every time
#
# Needs root: the image's files keep their owners, and dpkg runs inside the image (chroot).
# Nothing outside DIR is written; nothing of this machine is installed or changed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
step=$1
image=$2
dir=$3
mkdir -p "$dir"

case $image in
i386)
  suite=bookworm
  architecture=i386
  # The appliance is 32-bit and so is its kernel; 686 runs on any i686 CPU, with or without
  # PAE.
  kernel=linux-image-686
  ;;
amd64)
  suite=trixie
  architecture=amd64
  kernel=linux-image-amd64
  ;;
*)
  echo "build-image.sh: no image $image (i386 or amd64)" >&2
  exit 2
  ;;
esac

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: no appliance image (mmdebstrap and chroot need root)"
  exit 0
fi

# What mmdebstrap is given, one argument a line; the key of the cached base is its hash.
#  - minbase and systemd-sysv: systemd as PID 1, and little else; udev for the devices,
#    libnss-systemd for the services' dynamic users, zstd for the initramfs, iproute2 for
#    the status feed's address (the package recommends it) and for the cases' network,
#    passwd for root's console login (Debian 13's minimal system has none).
#  - the kernel, whose initramfs holds only the modules that the virtual disk needs
#    (MODULES=list), which keeps the boot under QEMU short.
base_arguments() {
  echo --variant=minbase
  echo --format=tar
  echo "--architectures=$architecture"
  echo "--include=systemd-sysv,udev,libnss-systemd,initramfs-tools,zstd,iproute2,passwd,$kernel"
  echo "--essential-hook=mkdir -p \"\$1\"/etc/initramfs-tools/conf.d \"\$1\"/usr/share/initramfs-tools/modules.d"
  echo "--essential-hook=echo MODULES=list > \"\$1\"/etc/initramfs-tools/conf.d/appliance.conf"
  echo "--essential-hook=printf 'virtio_pci\\nvirtio_blk\\next4\\n' > \"\$1\"/usr/share/initramfs-tools/modules.d/appliance"
  echo "$suite"
}

build_base() {
  local mirrors key base arguments=()
  if ! mirrors=$("$here/debian-sources.sh" "$suite" 2>/dev/null); then
    echo "apt has no lists of a Debian mirror: updating them" >&2
    apt-get update -q >&2
    mirrors=$("$here/debian-sources.sh" "$suite")
  fi
  key=$({ base_arguments; echo "$mirrors"; } | sha256sum | cut -c1-16)
  base="$dir/base-$key.tar"
  if [ -f "$base" ]; then
    echo "cached: $base"
    return
  fi
  mapfile -t arguments < <(base_arguments)
  mapfile -t -O ${#arguments[@]} arguments < <(echo "$base.new"; echo "$mirrors")
  local start=$SECONDS
  mmdebstrap --quiet "${arguments[@]}"
  rm -f "$dir"/base-*.tar
  mv "$base.new" "$base"
  echo "made $base in $((SECONDS - start)) s from: $(echo "$mirrors" | tr '\n' ';')"
}

build_image() {
  local deb=$1 base tree="$dir/tree" start=$SECONDS
  base=$(ls "$dir"/base-*.tar)
  rm -rf "$tree" "$dir/appliance.img"
  mkdir "$tree"
  # Over the image's own /lib -> usr/lib and its like, not replacing them with folders.
  tar -xf "$base" -C "$tree" --keep-directory-symlink

  # As a user installs it: dpkg -i on the system itself. Without systemd running there, the
  # package's scripts create group lcd and enable the units, which start at the next boot.
  cp "$deb" "$tree/tmp/lcdtext.deb"
  chroot "$tree" dpkg -i /tmp/lcdtext.deb
  rm "$tree/tmp/lcdtext.deb"

  echo appliance >"$tree/etc/hostname"
  echo "/dev/vda / ext4 rw 0 1" >"$tree/etc/fstab"
  chroot "$tree" passwd --quiet --delete root # the console's login, for a boot by hand
  # Headless: no login prompts on virtual terminals, only on the serial console.
  chroot "$tree" systemctl --quiet disable getty@tty1.service
  chroot "$tree" systemctl --quiet mask getty-static.service
  # The test case, when the guest has one on its second disk.
  cp "$here/guest/appliance-case.service" "$tree/etc/systemd/system/"
  ln -s /etc/systemd/system/appliance-case.service \
    "$tree/etc/systemd/system/multi-user.target.wants/appliance-case.service"

  cp "$tree"/boot/vmlinuz-* "$dir/vmlinuz"
  cp "$tree"/boot/initrd.img-* "$dir/initrd.img"
  mkfs.ext4 -q -F -L appliance -d "$tree" "$dir/appliance.img.new" 1G
  rm -rf "$tree"
  mv "$dir/appliance.img.new" "$dir/appliance.img"
  echo "made $dir/appliance.img with $(basename "$deb") in $((SECONDS - start)) s"
}

case $step in
base) build_base ;;
image) build_image "$4" ;;
*)
  echo "usage: build-image.sh base IMAGE DIR | image IMAGE DIR DEB" >&2
  exit 2
  ;;
esac
