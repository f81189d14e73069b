#!/usr/bin/env bash
# Installs what the build, the tests and the programs need, and nothing that is already there.
# One list for the whole suite: add a package here when a program starts to need it. The tests check
# that every library the build links comes with it (tests/support/check_setup_list.sh): zlib1g-dev,
# for one, is named because libxlsxwriter links zlib without its package depending on zlib1g-dev.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-translations-l10n libqt6svg6
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libxlsxwriter-dev zlib1g-dev libsqlite3-dev python3-openpyxl
  fonts-ipafont-gothic fonts-ipafont-mincho fontconfig
  poppler-utils
  cups cups-client cups-bsd printer-driver-cups-pdf ghostscript
  xvfb xauth x11-utils xdg-utils
  dbus-daemon fcitx5 fcitx5-anthy fcitx5-frontend-qt6 ibus ibus-anthy xdotool
  ibus-mozc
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
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    {
      echo "setup: missing packages: ${missing[*]}"
      echo "setup: installing them needs root, and sudo is not installed here. Run as root:"
      echo
      echo "    su -c 'apt-get update && apt-get install -y --no-install-recommends ${missing[*]}'"
      echo
      echo "setup: then run this command again."
    } >&2
    exit 1
  fi
fi
# On a minimal Debian bookworm the list and what it pulls in come to about 400 packages: some minutes.
echo "setup: installing ${#missing[@]} packages and what they need: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends -o Dpkg::Progress-Fancy=0 "${missing[@]}"
echo "setup: done"
