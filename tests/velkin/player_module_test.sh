#!/usr/bin/env bash
# velkin loads GStreamer as a module of its own, after the window is built: the program does
# not link GStreamer, and without a module it could load (none, or a damaged one) it still
# starts, says so on stderr, and closes with its settings written.
set -euo pipefail
velkin=$1
dir=$(mktemp -d)
pid=""
trap '[[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
passed=0 failed=0
check() { # check WHAT CONDITION...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAIL: $what"
    failed=$((failed + 1))
  fi
}

needed=$(readelf -d "$velkin" | awk '/NEEDED/ {print $NF}')
check "velkin links GStreamer: $(grep -o 'libgst[^]]*' <<<"$needed" | paste -sd' ')" \
  test -z "$(grep libgst <<<"$needed")"

catches_term() {
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 1
  [[ -n "$mask" ]] && (((16#$mask >> 14) & 1))
}
# runs_without MODULE-CONTENT: velkin with a file to play, beside no module or a damaged one.
runs_without() {
  local app=$dir/$1
  mkdir -p "$app"
  cp "$velkin" "$app/velkin"
  [[ "$1" == damaged ]] && head -c 4096 /dev/urandom >"$app/libvelkin_engine.so"
  printf 'RIFF' >"$app/a.wav"
  QT_QPA_PLATFORM=offscreen "$app/velkin" "$app/a.wav" 2>"$app/stderr" &
  pid=$!
  for _ in $(seq 600); do
    catches_term && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  catches_term || { echo "velkin ($1) did not start: $(cat "$app/stderr")"; return 1; }
  sleep 0.5 # the load is tried as the window is built
  kill -TERM "$pid"
  local code=0
  wait "$pid" || code=$?
  pid=""
  [[ $code == 0 ]] || { echo "velkin ($1) exited $code: $(cat "$app/stderr")"; return 1; }
  grep -q "no player" "$app/stderr" || { echo "velkin ($1) said nothing: $(cat "$app/stderr")"; return 1; }
  [[ -s "$app/init.ini" ]] || { echo "velkin ($1) wrote no init.ini"; return 1; }
}
check "without its module" runs_without missing
check "beside a damaged module" runs_without damaged

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
