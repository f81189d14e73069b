#!/usr/bin/env bash
# Every program runs under the exception guard: a main() in a program folder that makes an
# application object makes plat::GuardedApplication, never a plain Qt one, so that an exception
# escaping an event handler shows "予期しないエラーが発生しました。" instead of ending the program
# with the clerk's work on screen.
#   check_guarded_programs.sh <source root>
set -euo pipefail
cd "$1"
programs=(slip_entry management customer_ledger product_ledger invoice batch_print export menu)
failed=0
guarded=0
while IFS= read -r main; do
  grep -q 'Application' "$main" || continue  # no application object: a command-line tool
  if grep -nE '(^|[^:A-Za-z_])Q(Core|Gui)?Application +[A-Za-z_]+ *[({]' "$main"; then
    echo "$main: a plain application object, without the exception guard"
    failed=1
  elif grep -qE 'plat::GuardedApplication +[A-Za-z_]+ *[({]' "$main"; then
    guarded=$((guarded + 1))
  else
    echo "$main: no plat::GuardedApplication"
    failed=1
  fi
done < <(grep -rlE '^int main\(' "${programs[@]}" --include='*.cpp' | sort)
echo "$guarded programs run under the exception guard"
[ "$guarded" -gt 0 ] || failed=1
exit $failed
