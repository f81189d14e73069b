#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (96 dpi, like the clerks' screens) and leaves no
# trace of the server behind: the server has ended, and its lock and socket folder are gone, before
# this script does.
#   with_xvfb.sh <command> [args...]
set -uo pipefail
socket_dir=/tmp/.X11-unix
had_socket_dir=0
[ -d "$socket_dir" ] && had_socket_dir=1

coproc XSERVER { exec Xvfb -displayfd 1 -screen 0 1600x1200x24 -dpi 96 -nolisten tcp 2>/dev/null; }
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
# The socket folder was made for this server alone: it goes with it (it stays while others use it).
[ "$had_socket_dir" = 1 ] || rmdir "$socket_dir" 2>/dev/null
exit $rc
