#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the launcher Menu, whose buttons start the
# programs on the default data folder. The first run also registers build/bin/Data as the data folder
# (a new management file, blank company names), as Quorlane's 登録 would, so that every program starts
# on it; later runs leave the registered folder alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD="$(cd "${BUILD_DIR:-build}" && pwd)"
"$BUILD/tools/first_start" "$BUILD/bin"
exec "$BUILD/bin/Menu" "$@"
