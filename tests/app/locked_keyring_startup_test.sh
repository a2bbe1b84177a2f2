#!/usr/bin/env bash
# Start-up of the real program while GNOME Keyring is locked and its unlock
# prompt goes unanswered (run under tests/config/run_with_keyring.sh
# --locked), with an old config.ini that holds the live-stream login. The
# window must be shown before the keyring's time limit has run out (the
# login is moved in the background), the store is given up with one
# warning, the login stays in config.ini, never reaches the log, and the
# window closes normally.
set -uo pipefail
export NO_AT_BRIDGE=1

login="source:l0cked%startup"
folder="$HOME/.config/tarvio-audio-player"
mkdir -p "$folder"
printf '[Audio]\noutput_device = null\n\n[Streaming]\nserver = radio.example\ncredentials = %s\n\n[TTS]\ntts_enabled = False\n' \
  "$login" >"$folder/config.ini"
log="$folder/tarvio.log"
warning=" - WARNING - Credential store Secret Service cannot be used (the Secret Service did not answer within 5 seconds"
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# The keyring's unlock prompt grabs the keyboard of its display: the program
# gets a display of its own.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$HOME/display" 2>"$HOME/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null' EXIT
for _ in $(seq 200); do
  [ -s "$HOME/display" ] && break
  sleep 0.05
done
export DISPLAY=":$(head -n 1 "$HOME/display")"

"$TARVIO_BIN_DIR/tarvio" >"$HOME/tarvio.out" 2>&1 &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Tarvio Audio Player' | head -n 1)
if [ -z "$window" ]; then
  fail "no window"
  kill "$pid" 2>/dev/null
  exit 1
fi
if grep -qF "$warning" "$log"; then
  fail "the window was shown only after the keyring's time limit"
else
  echo "ok   the window is shown while the keyring has not answered"
fi

for _ in $(seq 600); do
  grep -qF "$warning" "$log" && break
  sleep 0.1
done
count=$(grep -cF "$warning" "$log")
[ "$count" = 1 ] || fail "expected one warning about the keyring, found $count"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+F4
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  fail "the program did not end after its window was closed"; tail -5 "$log"
  kill -9 "$pid"
fi
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "exit status $status"
grep -qF "credentials = $login" "$folder/config.ini" || fail "the login left config.ini"
if grep -q "l0cked" "$log"; then fail "the login reached the log"; fi
[ "$failures" = 0 ] && echo "ok   login kept in config.ini, one warning, clean exit"
exit "$failures"
