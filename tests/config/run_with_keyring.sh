#!/usr/bin/env bash
# Runs a command with a private D-Bus session bus and an unlocked GNOME
# Keyring (the Secret Service) whose home is a temporary folder; stops the
# keyring and removes the folder afterwards. Usage: run_with_keyring.sh CMD...
set -euo pipefail

if [ -z "${TARVIO_KEYRING_BUS:-}" ]; then
  export TARVIO_KEYRING_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi

home=$(mktemp -d /tmp/tarvio-keyring-XXXXXX)
keyring_pid=""
cleanup() {
  if [ -n "$keyring_pid" ]; then
    kill "$keyring_pid" 2>/dev/null || true
    wait "$keyring_pid" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT

export HOME="$home"
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY  # no prompt windows

printf '%s' "tarvio-test-unlock" |
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$home/keyring.log" 2>&1 &
keyring_pid=$!

# Ready once the daemon owns the Secret Service name on the bus.
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
       grep -q 'boolean true'; then
    break
  fi
  if ! kill -0 "$keyring_pid" 2>/dev/null; then
    echo "gnome-keyring-daemon exited:" >&2
    cat "$home/keyring.log" >&2
    exit 1
  fi
  sleep 0.1
done

"$@"
