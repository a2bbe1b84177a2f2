#!/usr/bin/env bash
# CPU used by the main window with 10 decks playing, on its own virtual
# display. Usage: bench/main_window_idle_cpu.sh [build-dir]
set -euo pipefail
build=$(realpath "${1:-build}")
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  "$build/bench/main_window/main_window_idle_cpu" 2> >(grep -v '^dbus-daemon' >&2)
