#!/usr/bin/env bash
# Builds the Debian package from the release build, installs it with dpkg, runs the installed
# tessel, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

packages="$(pwd)/build/packages"
rm -rf "$packages"
(cd build/release && cpack -G DEB -B "$packages" >/dev/null)
package="$(ls "$packages"/tessel_*.deb)"
echo "== installing ${package##*/}"
$SUDO dpkg -i "$package" >/dev/null
/usr/bin/tessel --help >/dev/null
echo "installed tessel runs"
$SUDO dpkg -r tessel >/dev/null
