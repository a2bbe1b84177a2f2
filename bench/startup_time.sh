#!/usr/bin/env bash
# Start-up time of tarvio on its own virtual display with a session bus,
# as a desktop would give it. Usage: bench/startup_time.sh [build-dir]
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  /usr/bin/python3 "$here/startup/startup_time.py" "$build" 2> >(grep -v '^dbus-daemon' >&2)
