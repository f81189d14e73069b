#!/usr/bin/env bash
# The setup script installs through sudo only where this user may use it, and otherwise prints the
# su -c line to run as root, never sudo's own "a password is required": sudo missing, sudo asking
# for a password with no terminal to ask on, sudo refusing the password given at the terminal. A
# sudoer is asked for the password where there is a terminal, and one who needs none is not.
#   check_setup_sudo.sh <build folder> <setup script>
# The script runs on a PATH of stand-ins alone: id (which user), dpkg-query (one package of the list
# missing), fc-list (the font cache up to date), sudo as the case has it, apt-get and fc-cache, which
# write down how they were called; the tools it uses beside them are links to the real ones.
set -uo pipefail
build=$(cd "$1" && pwd)
setup=$2
work=$(mktemp -d "$build/setup-sudo-check.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The last package of the list stands for one that is missing.
missing=$(sed -n '/^PACKAGES=(/,/^)/p' "$setup" | sed '1d;$d' | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' |
  tail -n 1)
su_line="su -c 'apt-get update && apt-get install -y --no-install-recommends $missing && fc-cache'"

# One case a line: what it is; the user's id; whether sudo is there; what "sudo -n true" gives;
# whether there is a terminal; what "sudo -v" (the password asked for there) gives; then what must
# follow: "su" (the line, no install) or the calls that must be written down, in order.
cases=(
  "sudo not installed|1000|no|-|no|-|su"
  "sudo needs a password, no terminal to ask on|1000|yes|1|no|-|su"
  "sudo refuses the password given at the terminal|1000|yes|1|yes|1|su"
  "a sudoer asked for the password at the terminal|1000|yes|1|yes|0|sudo -n true;sudo -v;sudo apt-get update;apt-get update;sudo apt-get install -y --no-install-recommends -o Dpkg::Progress-Fancy=0 $missing;apt-get install -y --no-install-recommends -o Dpkg::Progress-Fancy=0 $missing;sudo fc-cache;fc-cache"
  "a sudoer who needs no password|1000|yes|0|no|-|sudo -n true;sudo apt-get update;apt-get update;sudo apt-get install -y --no-install-recommends -o Dpkg::Progress-Fancy=0 $missing;apt-get install -y --no-install-recommends -o Dpkg::Progress-Fancy=0 $missing;sudo fc-cache;fc-cache"
  "root, with sudo there|0|yes|1|no|-|apt-get update;apt-get install -y --no-install-recommends -o Dpkg::Progress-Fancy=0 $missing;fc-cache"
)

stub() {  # stub <name> <body>: a stand-in in the case's PATH
  printf '#!/bin/sh\n%s\n' "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}

failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r what uid has_sudo n_gives tty v_gives expected <<<"$c"
  dir=$(mktemp -d "$work/case.XXXXXX")
  bin=$dir/bin
  log=$dir/calls
  mkdir "$bin"
  : >"$log"
  for tool in grep mktemp ls rm; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
  stub id "[ \"\$1\" = -u ] && echo $uid || echo 'uid=$uid'"
  stub dpkg-query "[ \"\${3:-}\" = '$missing' ] && exit 1; printf 'install ok installed'"
  stub fc-list "exit 0"
  stub fc-cache "echo \"fc-cache\" >>'$log'"
  stub apt-get "echo \"apt-get \$*\" >>'$log'"
  if [ "$has_sudo" = yes ]; then
    # Like sudo: a command runs where no password is needed, after a password given at the terminal
    # (sudo -v, or asked for on the spot), and is otherwise refused.
    stub sudo "echo \"sudo \$*\" >>'$log'
if [ \"\$*\" = '-n true' ]; then
  [ $n_gives = 0 ] || echo 'sudo: a password is required' >&2
  exit $n_gives
fi
if [ \"\$1\" = -v ]; then
  [ $v_gives = 0 ] && : >'$dir/granted' || echo 'sudo: 1 incorrect password attempt' >&2
  exit $v_gives
fi
if [ $n_gives != 0 ] && [ ! -e '$dir/granted' ]; then
  if [ -t 0 ] && [ '$v_gives' = 0 ]; then : >'$dir/granted'; else echo 'sudo: a password is required' >&2; exit 1; fi
fi
exec \"\$@\""
  fi
  run=(env -i "PATH=$bin" "TMPDIR=$dir" "$BASH" "$setup")
  if [ "$tty" = yes ]; then
    out=$(script -qec "$(printf '%q ' "${run[@]}")" /dev/null </dev/null 2>&1 | tr -d '\r')
  else
    out=$("${run[@]}" </dev/null 2>&1)
  fi
  rc=$?
  calls=$(paste -sd ';' "$log")
  problems=()
  if [ "$expected" = su ]; then
    [ "$rc" -eq 1 ] || problems+=("ended with $rc, not 1")
    grep -qxF "    $su_line" <<<"$out" || problems+=("no su -c line")
    grep -q 'apt-get\|fc-cache' "$log" && problems+=("installed all the same")
  else
    [ "$rc" -eq 0 ] || problems+=("ended with $rc")
    [ "$calls" = "$expected" ] || problems+=("calls: $calls; expected: $expected")
    grep -q 'su -c' <<<"$out" && problems+=("the su -c line for a user who may use sudo")
  fi
  grep -q 'password is required' <<<"$out" && problems+=("sudo's refusal shown")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: $what"
  else
    failed=1
    echo "FAILED: $what: $(IFS=';'; echo "${problems[*]}")"
    echo "$out" | sed 's/^/    | /'
  fi
done
exit $failed
