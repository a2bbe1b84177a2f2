#!/usr/bin/env bash
# Runs one GUI test command on its own virtual X display with a private
# D-Bus session bus (which brings the accessibility bus with it).
set -euo pipefail
export NO_AT_BRIDGE=
unset NO_AT_BRIDGE
export GTK_A11Y=atspi
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$@"
