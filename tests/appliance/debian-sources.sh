#!/usr/bin/env bash
# Prints the sources lines for mmdebstrap that give Debian's release SUITE (bookworm, trixie,
# ...) from the Debian mirrors that this machine's apt uses, whatever release the machine
# itself runs: SUITE and SUITE-updates from each mirror of the Debian archive, SUITE-security
# from each mirror of the security archive. apt reads its sources in both forms (deb822
# .sources files and one-line .list files); a mirror counts by what its Release file says
# (Origin Debian; Label Debian, or Debian-Security), for the suites whose lists apt has.
# Status 1, saying so, when apt has none.
#
#   debian-sources.sh SUITE
set -euo pipefail

suite=$1
export LC_ALL=C  # one order of the lines, whatever the locale

apt-get indextargets --format '$(ORIGIN)|$(LABEL)|$(REPO_URI)' 'Identifier: Packages' |
  sort -u | awk -F'|' -v suite="$suite" '
    $1 != "Debian" { next }
    $2 == "Debian" { print "deb " $3 " " suite " main"; print "deb " $3 " " suite "-updates main" }
    $2 == "Debian-Security" { print "deb " $3 " " suite "-security main" }
  ' | sort -u | grep . || {
  echo "no Debian mirror in apt's sources (apt-get indextargets lists none)" >&2
  exit 1
}
