#!/usr/bin/env bash
# Runs one GUI test command on its own virtual X display with a private
# D-Bus session bus (which brings the accessibility bus with it), with
# tests/support on the Python path for its AT-SPI readers (atspi_reading).
#
# Xvfb chooses a free display number itself (-displayfd) and reports it once
# it accepts connections, so tests started at the same moment never race
# for one display (xvfb-run -a can give two of them the same number).
set -euo pipefail
unset NO_AT_BRIDGE
export GTK_A11Y=atspi
export PYTHONPATH="$(cd "$(dirname "$0")" && pwd)/support${PYTHONPATH:+:$PYTHONPATH}"

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "run_gui_test: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "run_gui_test: Xvfb reported no display within 10 s" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"
status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
