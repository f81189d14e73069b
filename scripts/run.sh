#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts it on the default data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec "${BUILD_DIR:-build}/bin/Menu" "$@"
