#!/usr/bin/env bash
# Start-up time of tarvio with 10 and with 128 decks, beside a bare wx frame,
# on its own virtual display with a session bus.
# Usage: bench/main_window_startup.sh [build-dir]
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  /usr/bin/python3 "$here/main_window/startup_decks.py" "$build" 2> >(grep -v '^dbus-daemon' >&2)
