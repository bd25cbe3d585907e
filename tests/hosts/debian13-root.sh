#!/usr/bin/env bash
# A Debian 13 (trixie) amd64 build root, for trying the README's commands on Debian 13 from a
# Debian machine: made with mmdebstrap from the Debian mirror this machine's apt uses, with
# build-essential, CMake, Ninja and git, as a new system has them, and this machine's
# certificate authorities and npm settings (the npm registry is reached as from here).
#
#   tests/hosts/debian13-root.sh make DIR       makes DIR (it must not exist yet), as root
#   tests/hosts/debian13-root.sh run DIR CMD... runs CMD as root in DIR (default: a shell)
#
# `run` works in a mount namespace of its own, so that nothing stays mounted after it: DIR
# bound onto itself (the suite's namespaces need a root that is a mount point, as / is),
# /proc, /sys and /dev (with /dev/pts) from this machine, and a fresh /run and /tmp. The
# environment is a login's: HOME=/root, TERM, and the proxy settings, where this machine
# has them. Making one takes mmdebstrap (a Debian package) and about half a minute. The
# README's two commands in a fresh clone in root's home (mode 0700, as Debian makes it):
#
#   sudo tests/hosts/debian13-root.sh make /srv/trixie
#   sudo git clone . /srv/trixie/root/lcdtext
#   sudo tests/hosts/debian13-root.sh run /srv/trixie sh -c 'cd ~/lcdtext && tests/run'
#   sudo tests/hosts/debian13-root.sh run /srv/trixie sh -c 'cd ~/lcdtext && sim/demo'
set -euo pipefail

usage() {
  echo "usage: $0 make DIR | run DIR [COMMAND...]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
step=$1
root=$2
shift 2
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (mmdebstrap, mount, chroot)" >&2; exit 1; }

# This machine's Debian suites as trixie's: the same mirror URIs serve trixie, trixie-updates
# and trixie-security.
mirror_lines() {
  local host
  host=$(. /etc/os-release && echo "$VERSION_CODENAME")
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' 'Origin: Debian' |
    sort -u | awk -v host="$host" '$2 ~ "^" host "(-updates|-security)?$" {
      sub("^" host, "trixie", $2); print "deb " $1 " " $2 " main" }'
}

make_root() {
  [ ! -e "$root" ] || { echo "$0: $root exists already" >&2; exit 1; }
  local mirrors
  mirrors=$(mirror_lines)
  [ -n "$mirrors" ] || { echo "$0: no Debian mirror in apt's sources" >&2; exit 1; }
  # The variant "apt" is Debian's essential packages and apt; the build tools are what the
  # README asks a new system to have. The certificate authorities are this machine's, as
  # files: copied into folders made anew, since a link left in the root (to /usr/share/...)
  # would lead a copy out of it, onto this machine's own files.
  mmdebstrap --variant=apt --architectures=amd64 \
    --include=build-essential,cmake,ninja-build,git,ca-certificates \
    --customize-hook='rm -rf "$1/usr/local/share/ca-certificates" "$1/etc/ssl/certs"' \
    --customize-hook='cp -rL /usr/local/share/ca-certificates "$1/usr/local/share/"' \
    --customize-hook='cp -rL /etc/ssl/certs "$1/etc/ssl/"' \
    --customize-hook='[ ! -f /etc/npmrc ] || cp /etc/npmrc "$1/etc/npmrc"' \
    trixie "$root" "$mirrors"
  echo "made Debian $(cat "$root/etc/debian_version") in $root"
}

run_in_root() {
  [ -x "$root/bin/sh" ] || { echo "$0: $root is no root made by '$0 make'" >&2; exit 1; }
  [ $# -gt 0 ] || set -- bash -l
  local keep=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    "TERM=${TERM:-dumb}" LANG=C.UTF-8)
  local name
  for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY CI; do
    [ -z "${!name:-}" ] || keep+=("$name=${!name}")
  done
  exec unshare --mount --propagation private -- sh -euc '
    root=$1; shift
    mount --bind "$root" "$root"
    mount --rbind /proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=0755 tmpfs "$root/run"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    cd /
    exec chroot "$root" env -i "$@"' sh "$root" "${keep[@]}" "$@"
}

case $step in
  make) [ $# -eq 0 ] || usage; make_root ;;
  run) run_in_root "$@" ;;
  *) usage ;;
esac
