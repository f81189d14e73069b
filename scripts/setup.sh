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

# The X11 font folders get their index files from a trigger that runs after fontconfig has made the
# system's font cache, which leaves that cache stale for /usr/share/fonts/X11/Type1 on a new install.
# Root's programs renew it themselves; every program another user starts writes a font cache of its
# own under its HOME instead, run after run, and so into the folders the tests give as HOME and
# check. A font listing with a cache folder of its own tells: it writes there only what the system's
# cache lacks.
font_cache_stale() {
  command -v fc-list >/dev/null 2>&1 || return 1
  local probe stale=1
  probe=$(mktemp -d)
  XDG_CACHE_HOME="$probe" fc-list >/dev/null 2>&1 || true
  if [ -n "$(ls -A "$probe")" ]; then stale=0; fi
  rm -rf "$probe"
  return "$stale"
}
renew_fonts=0
if font_cache_stale; then renew_fonts=1; fi

if [ ${#missing[@]} -eq 0 ] && [ "$renew_fonts" = 0 ]; then
  exit 0
fi

# Whether this user may run the install through sudo: at once where sudo needs no password, or once
# the password is given where there is a terminal to ask on. That sudo is installed is not enough:
# a user it refuses, or one it would ask with no terminal to answer on, got sudo's own "a password
# is required" in place of the line below.
may_sudo() {
  command -v sudo >/dev/null 2>&1 || return 1
  sudo -n true 2>/dev/null && return 0
  [ -t 0 ] && sudo -v
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if may_sudo; then
    SUDO="sudo"
  else
    as_root="fc-cache"
    if [ ${#missing[@]} -gt 0 ]; then
      as_root="apt-get update && apt-get install -y --no-install-recommends ${missing[*]} && fc-cache"
    fi
    {
      if [ ${#missing[@]} -gt 0 ]; then echo "setup: missing packages: ${missing[*]}"; fi
      echo "setup: installing and renewing the system's font cache need root, and sudo is not installed here or does not let this user use it. Run as root:"
      echo
      echo "    su -c '$as_root'"
      echo
      echo "setup: then run this command again."
    } >&2
    exit 1
  fi
fi
# On a minimal Debian bookworm the list and what it pulls in come to about 400 packages: some minutes.
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${#missing[@]} packages and what they need: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends -o Dpkg::Progress-Fancy=0 "${missing[@]}"
fi
# The packages just installed can leave the font cache stale as well.
if [ ${#missing[@]} -gt 0 ] || [ "$renew_fonts" = 1 ]; then
  echo "setup: renewing the system's font cache"
  $SUDO fc-cache
fi
echo "setup: done"
