#!/usr/bin/env bash
# What a test run may not change on the machine: no file of the run is left in the temp folder or
# in the home of whoever runs it (the folders that programs and desktop libraries make there, such
# as an input method's), and the machine's printer configuration stays as it was (tests print
# through a scheduler of their own).
#   machine_state.sh snapshot <state folder>   before the run
#   machine_state.sh compare <state folder>    after it; fails and lists what the run left or changed
# Entries that others removed meanwhile do not count. On a machine shared with other test runs
# (several developers' worktrees), an entry one of them made at the same time shows up as well and
# cannot be told from one of this run: there SUITE_SHARED_TMP=1 reports such entries, in the temp
# folder and in the home, without failing.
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
# The home's entries, and those of the folders in it where programs keep their settings, data and
# caches (~/.config/ibus, ~/.cache/fontconfig); what changes inside an entry that was there is the
# owner's business (the compiler cache of the builds beside the run).
list_home() {
  [ -n "${HOME:-}" ] && [ -d "$HOME" ] || return 0
  (cd "$HOME" && for d in . .config .local .local/share .local/state .cache; do
    [ -d "$d" ] && find "$d" -mindepth 1 -maxdepth 1 -printf '%p\n'
  done) 2>/dev/null | LC_ALL=C sort -u || true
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

# Lists the entries that `lister` gives now and did not give before the run (state file <name>.before);
# fails when there are any, unless the machine is shared.
new_entries() {
  local name=$1 where=$2 lister=$3 new
  new=$(LC_ALL=C comm -13 "$state/$name.before" <($lister) || true)
  [ -n "$new" ] || return 0
  if [ "${SUITE_SHARED_TMP:-0}" = 1 ]; then
    echo "new in $where during the run (other users of the machine or this run; not counted):"
    printf '  %s\n' $new
    return 0
  fi
  echo "left in $where by the test run:"
  printf '  %s\n' $new
  return 1
}

case $mode in
  snapshot)
    mkdir -p "$state"
    list_tmp >"$state/tmp.before"
    list_home >"$state/home.before"
    list_printers >"$state/printers.before"
    ;;
  compare)
    failed=0
    new_entries tmp "$tmp_dir" list_tmp || failed=1
    new_entries home "$HOME" list_home || failed=1
    if ! changed=$(diff "$state/printers.before" <(list_printers)); then
      echo "the printer configuration in $printer_dir changed:"
      echo "$changed" | sed 's/^/  /'
      failed=1
    fi
    exit $failed
    ;;
  *) echo "usage: $0 snapshot|compare <state folder>" >&2; exit 2 ;;
esac
