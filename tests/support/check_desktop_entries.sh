#!/usr/bin/env bash
# Every program has a desktop entry that starts it and shows the suite's icon.
#   check_desktop_entries.sh <folder of desktop entries> <program executable>...
set -euo pipefail
dir=$1
shift
failed=0
for exe in "$@"; do
  name=$(basename "$exe")
  entry="$dir/$name.desktop"
  if [ ! -f "$entry" ]; then echo "$name: no desktop entry $entry"; failed=1; continue; fi
  exec_line=$(sed -n 's/^Exec=//p' "$entry" | tr -d '"')
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ "$exec_line" = "$exe" ] || { echo "$name: Exec=$exec_line, not $exe"; failed=1; }
  [ -x "$exe" ] || { echo "$name: $exe is not executable"; failed=1; }
  grep -q '<svg' "$icon" 2>/dev/null || { echo "$name: Icon=$icon is not the suite's SVG"; failed=1; }
  grep -qx 'Type=Application' "$entry" || { echo "$name: not an application entry"; failed=1; }
  if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry" || failed=1; fi
done
exit $failed
