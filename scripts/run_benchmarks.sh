#!/usr/bin/env bash
# Runs every benchmark program under <build>/bench, then every bench/*.sh
# script. A benchmark fails the run when it exits with an error or prints
# nothing on standard output (a benchmark that measured nothing).
set -euo pipefail
build=${1:-build}
status=0
output=$(mktemp)
trap 'rm -f "$output"' EXIT

# run <name> <command>...: runs it, its output shown as it comes.
run() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@" | tee "$output"; then
    echo "== $name: failed" >&2
    status=1
  elif [ ! -s "$output" ]; then
    echo "== $name: printed nothing" >&2
    status=1
  fi
}

for b in "$build"/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  run "$(basename "$b")" "$b"
done
for s in bench/*.sh; do
  [ -x "$s" ] || continue
  run "$(basename "$s")" "$s" "$build"
done
exit $status
