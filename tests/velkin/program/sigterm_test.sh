#!/usr/bin/env bash
# velkin closed by SIGTERM shuts down normally: init.ini is written, temp.tmp kept. Also when
# its start is slow (a loaded machine): SIGTERM goes once velkin catches it, not after a guess.
set -euo pipefail
velkin=$1
dir=$(mktemp -d)
pid=""
trap '[[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
passed=0 failed=0

# Until its handler is in place SIGTERM would simply kill the process: signal 15 is bit 14 of
# the caught signals.
catches_term() {
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 1
  [[ -n "$mask" ]] && (((16#$mask >> 14) & 1))
}

# Runs the program in $dir (velkin itself, or a start that execs it), closes it by SIGTERM and
# checks what it left behind; the first fault goes to $fault.
fault=""
give_up() {
  fault=$1
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  return 1
}
closes_on_sigterm() {
  local program=$1 lines
  rm -f "$dir/init.ini" "$dir/temp.tmp"
  # Text auto-save on, so temp.tmp is written as well. Lines 8 and 9 as one, which the reader
  # takes and the writer never writes: a file velkin wrote at exit has them apart, 26 lines.
  {
    printf '"*.mid"\r\n"*.txt"\r\n0,0,4935,4935\r\n""\r\n""\r\n""\r\n"%s"\r\n1,1,1,1,2,0\r\n' "$dir"
    for _ in $(seq 16); do printf '#TRUE#\r\n'; done
    printf '#TRUE#,#TRUE#,#TRUE#\r\n'
  } >"$dir/init.ini"
  printf 'kept text\r\n' >"$dir/temp.tmp"
  touch -d '2001-01-01' "$dir/temp.tmp"
  QT_QPA_PLATFORM=offscreen "$program" 2>/dev/null &
  pid=$!
  for _ in $(seq 1200); do
    catches_term && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  catches_term || { give_up "velkin never caught SIGTERM"; return 1; }
  kill -TERM "$pid"
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    give_up "velkin did not close on SIGTERM"
    return 1
  fi
  wait "$pid" || true
  pid=""
  lines=$(grep -c $'\r$' "$dir/init.ini")
  [[ "$lines" == 26 ]] || { fault="init.ini has $lines lines"; return 1; }
  grep -q "^\"$dir\"" "$dir/init.ini" || { fault="directory not written"; return 1; }
  [[ "$(sed -n '8,9p' "$dir/init.ini" | tr -d '\r' | paste -sd' ')" == "1,1,1 1,2,0" ]] ||
    { fault="lines 8 and 9 not written apart"; return 1; }
  [[ "$(cat "$dir/temp.tmp")" == $'kept text\r' ]] || { fault="temp.tmp changed"; return 1; }
  [[ "$dir/temp.tmp" -nt "$dir/velkin" ]] || { fault="temp.tmp not written at exit"; return 1; }
}

cp "$velkin" "$dir/velkin"
# The same program started three seconds late, as velkin itself in the same directory.
printf '#!/bin/sh\nsleep 3\nexec "%s/velkin" "$@"\n' "$dir" >"$dir/slow-start"
chmod +x "$dir/slow-start"
for program in velkin slow-start; do
  if closes_on_sigterm "$dir/$program"; then
    passed=$((passed + 1))
  else
    echo "FAIL ($program): $fault"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
