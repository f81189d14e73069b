#!/usr/bin/env bash
# What a test run may not change on the machine: no file of the run is left in the temp folder, and
# the machine's printer configuration stays as it was (tests print through a scheduler of their own).
#   machine_state.sh snapshot <state folder>   before the run
#   machine_state.sh compare <state folder>    after it; fails and lists what the run left or changed
# Entries that others removed meanwhile do not count. On a machine shared with other test runs
# (several developers' worktrees), an entry one of them made at the same time shows up as well and
# cannot be told from one of this run: there SUITE_SHARED_TMP=1 reports such entries without failing.
# The printer configuration is compared either way.
set -euo pipefail
mode=$1
state=$2
tmp_dir=${TMPDIR_OF_MACHINE:-/tmp}
printer_dir=/etc/cups

# The compiler's own temp files (ccXXXXXX.s and the like) come from builds beside the run, never from a
# test.
list_tmp() {
  find "$tmp_dir" -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null | grep -Ev '^cc[A-Za-z0-9]{6}\.' |
    LC_ALL=C sort || true
}
list_printers() {
  [ -d "$printer_dir" ] || return 0
  # Names, kinds and contents; cupsd's backup copies (*.O) follow whatever it rewrote.
  (cd "$printer_dir" && find . \( -name '*.O' \) -prune -o -printf '%y %p\n' 2>/dev/null | LC_ALL=C sort |
    while read -r kind path; do
      if [ "$kind" = f ]; then echo "f $path $(md5sum <"$path" 2>/dev/null | cut -d' ' -f1 || echo unreadable)"
      else echo "$kind $path"; fi
    done)
}

case $mode in
  snapshot)
    mkdir -p "$state"
    list_tmp >"$state/tmp.before"
    list_printers >"$state/printers.before"
    ;;
  compare)
    failed=0
    left=$(LC_ALL=C comm -13 "$state/tmp.before" <(list_tmp) || true)
    if [ -n "$left" ]; then
      if [ "${SUITE_SHARED_TMP:-0}" = 1 ]; then
        echo "new in $tmp_dir during the run (other users of the machine or this run; not counted):"
      else
        echo "left in $tmp_dir by the test run:"
        failed=1
      fi
      printf '  %s\n' $left
    fi
    if ! changed=$(diff "$state/printers.before" <(list_printers)); then
      echo "the printer configuration in $printer_dir changed:"
      echo "$changed" | sed 's/^/  /'
      failed=1
    fi
    exit $failed
    ;;
  *) echo "usage: $0 snapshot|compare <state folder>" >&2; exit 2 ;;
esac
