#!/usr/bin/env bash
# Runs a command with a private D-Bus session bus and GNOME Keyring (the
# Secret Service) whose home is a temporary folder; stops the keyring and
# removes the folder afterwards.
# Usage: run_with_keyring.sh [--locked] CMD...
# --locked: the login collection is locked again before CMD starts, and the
# keyring's unlock prompt opens on a private X display where nobody answers
# it, so every call that needs the collection waits on that prompt.
set -euo pipefail

locked=0
if [ "${1:-}" = "--locked" ]; then
  locked=1
  shift
fi

if [ "$locked" = 1 ] && [ -z "${TARVIO_KEYRING_DISPLAY:-}" ]; then
  export TARVIO_KEYRING_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 640x480x24" "$0" --locked "$@"
fi
if [ -z "${TARVIO_KEYRING_BUS:-}" ]; then
  export TARVIO_KEYRING_BUS=1
  if [ "$locked" = 1 ]; then
    exec dbus-run-session -- "$0" --locked "$@"
  fi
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
if [ "$locked" = 0 ]; then
  unset DISPLAY WAYLAND_DISPLAY  # no prompt windows
fi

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

if [ "$locked" = 1 ]; then
  collection=/org/freedesktop/secrets/collection/login
  # The first call creates the login collection; Lock then locks it.
  gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.ReadAlias default >/dev/null
  gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.Lock "['$collection']" >/dev/null
  if ! gdbus call --session --dest org.freedesktop.secrets --object-path "$collection" \
         --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked |
       grep -q true; then
    echo "the login collection did not lock" >&2
    exit 1
  fi
  # Asked by its unique name later, so that a crashed daemon is not started anew.
  keyring_name=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetNameOwner org.freedesktop.secrets | sed "s/^('\(.*\)',)$/\1/")
fi

status=0
"$@" || status=$?

# The program must leave the keyring's prompt alone: GNOME Keyring aborts when
# a pending unlock is dismissed, and every application then loses it.
if [ "$locked" = 1 ]; then
  gdbus call --session --dest "$keyring_name" --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.ReadAlias default >/dev/null 2>&1 || true
  if ! kill -0 "$keyring_pid" 2>/dev/null; then
    echo "gnome-keyring-daemon did not survive the run:" >&2
    cat "$home/keyring.log" >&2
    keyring_pid=""
    exit 1
  fi
fi
exit "$status"
