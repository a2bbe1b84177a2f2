#!/usr/bin/env bash
# Runs every benchmark program under <build>/bench, then every bench/*.sh script.
set -euo pipefail
build=${1:-build}
status=0
for b in "$build"/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
for s in bench/*.sh; do
  [ -x "$s" ] || continue
  echo "== $(basename "$s")"
  "$s" "$build" || status=1
done
exit $status
