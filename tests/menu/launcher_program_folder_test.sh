#!/usr/bin/env bash
# The real launcher in a program folder whose path holds a blank and a quote: item 1, chosen by
# keys through the X server, starts the folder's own program with the item's arguments, never the
# program that the folder's path names up to its blank ("<parent>/My", given the rest of the path
# as its argument). The recorder stands in for the programs; it writes the arguments it was given.
#   launcher_program_folder_test.sh <Menu> <menu_arg_recorder> <folder of the shipped menu files>
# Runs on an X server of its own (tests/support/with_xvfb.sh).
set -euo pipefail
menu=$1 recorder=$2 shipped=$3
tmp=$(mktemp -d)
menu_pid=
cleanup() {
  if [ -n "$menu_pid" ]; then
    kill "$menu_pid" 2>/dev/null || true
    wait "$menu_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

bin="$tmp/My Programs/it\"s bin"
mkdir -p "$bin" "$tmp/run"
chmod 700 "$tmp/run"
cp "$recorder" "$tmp/My"
cp "$recorder" "$bin/Tarnwick"
cp "$shipped/MENU.DAT" "$bin/MENU.DAT"
printf '%s\r\n' 'メニュー項目の設定,2' '記録,"Tarnwick" a "b c",1,0,1' '終了,EXIT,1,0,1' | iconv -f UTF-8 -t CP932 >"$bin/MENU.SMN"
printf '[Menu]\r\nStartMenu=MENU\r\nExitMSG=0\r\n' >"$bin/Menu.INI"

# The launcher's and the started programs' sockets and temporaries go with the test's folder.
TMPDIR="$tmp/run" TURNAROUND_PROGRAM_DIR="$bin" XDG_RUNTIME_DIR="$tmp/run" MENU_TEST_RECORD="$tmp/record" "$menu" &
menu_pid=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --pid "$menu_pid" | head -n 1) || true
if [ -z "$wid" ]; then
  echo "the launcher's window did not show"
  exit 1
fi
xdotool windowfocus --sync "$wid"
xdotool type --delay 30 1
xdotool key Return
for _ in $(seq 300); do
  [ -s "$tmp/record" ] && break
  sleep 0.1
done
got=$(grep '^arg:' "$tmp/record" 2>/dev/null || true)
# Item 2 ends the launcher as a clerk would.
xdotool type --delay 30 2
xdotool key Return
for _ in $(seq 100); do
  kill -0 "$menu_pid" 2>/dev/null || break
  sleep 0.1
done
expected=$'arg:a\narg:b c'
if [ "$got" != "$expected" ]; then
  echo "item 1 started a program with:"
  echo "${got:-(nothing started)}"
  echo "expected the folder's Tarnwick with:"
  echo "$expected"
  exit 1
fi
echo "item 1 started the folder's own program with its arguments"
