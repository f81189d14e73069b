#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts Quorlane on the default data folder. The first
# run also registers build/bin/Data as the data folder (a new management file, blank company names),
# so that Tarnwick starts on it too; later runs leave the registered folder alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD="$(cd "${BUILD_DIR:-build}" && pwd)"
"$BUILD/tools/first_start" "$BUILD/bin"
exec "$BUILD/bin/Menu" "$@"
