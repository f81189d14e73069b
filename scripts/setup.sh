#!/usr/bin/env bash
# Installs what the build, the tests and the programs need, and nothing that is already there.
# One list for the whole suite: add a package here when a program starts to need it.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-translations-l10n libqt6svg6
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libxlsxwriter-dev libsqlite3-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fontconfig
  poppler-utils
  cups cups-client cups-bsd printer-driver-cups-pdf
  xvfb xauth x11-utils xdg-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
