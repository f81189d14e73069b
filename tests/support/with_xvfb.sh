#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (96 dpi, like the clerks' screens) and leaves no
# trace of the server behind: the server has ended, and its lock is gone, before this script does.
# The server listens on the abstract socket alone, which clients reach first: a socket in
# /tmp/.X11-unix would need that folder, which the first of several servers started side by side
# makes and none of them can tell when to remove.
#   with_xvfb.sh <command> [args...]
set -uo pipefail

coproc XSERVER { exec Xvfb -displayfd 1 -screen 0 1600x1200x24 -dpi 96 -nolisten tcp -nolisten unix 2>/dev/null; }
server_pid=$XSERVER_PID
display=
read -r -t 30 display <&"${XSERVER[0]}" || true
if [ -z "$display" ]; then
  echo "with_xvfb: the virtual X server did not start" >&2
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  exit 1
fi

DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
rc=$?

kill "$server_pid" 2>/dev/null
wait "$server_pid" 2>/dev/null
exit $rc
