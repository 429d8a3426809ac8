#!/usr/bin/env bash
# The real velkin under one of the test command's window managers (the one WM names, its display
# in WM_DISPLAY_<NAME>; WM_DISPLAY without a name): started three times in a row with no init.ini
# at first, it keeps the default outer place, and a stored place comes back written unchanged;
# a start directory this system cannot show leaves the browser at the program's directory,
# which line 7 gets at exit.
set -euo pipefail
velkin=$1
display_var=WM_DISPLAY
[[ -z "${WM:-}" ]] || display_var="WM_DISPLAY_${WM^^}"
if [[ -z "${!display_var:-}" ]]; then
  echo "no window manager ($display_var unset)"
  exit 77
fi
export DISPLAY=${!display_var} QT_QPA_PLATFORM=xcb
dir=$(mktemp -d)
pid=""
trap '[[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
cp "$velkin" "$dir/velkin"
passed=0 failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# The outer place of a client window in twips: its frame's corner and size.
outer_place() {
  local ext geo l r t b x y w h
  ext=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null) || return 1
  [[ "$ext" == *=* ]] || return 1
  read -r l r t b <<<"$(sed 's/.*= //; s/,/ /g' <<<"$ext")"
  geo=$(xwininfo -id "$1") || return 1
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geo")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geo")
  w=$(awk '/^ *Width:/ {print $2}' <<<"$geo")
  h=$(awk '/^ *Height:/ {print $2}' <<<"$geo")
  echo "$(((x - l) * 15)),$(((y - t) * 15)),$(((w + l + r) * 15)),$(((h + t + b) * 15))"
}

# Starts velkin, waits for its framed window (and for the given outer place when one is given),
# closes it the normal way and prints init.ini's line N.
run() {
  local want=$1 line=$2 wid="" place=""
  "$dir/velkin" 2>/dev/null &
  pid=$!
  # --all: this process's window, not any window called Velkin on the display.
  # Asked again where xdotool gave up with BadWindow (a window gone before it looked at it).
  local deadline=$((SECONDS + 30))
  while [[ -z "$wid" ]] && ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
    wid=$(timeout 30 xdotool search --all --sync --onlyvisible --pid "$pid" --name '^Velkin' \
      2>/dev/null | head -1) || true
    [[ -n "$wid" ]] || sleep 0.1
  done
  for _ in $(seq 100); do
    [[ -n "$wid" ]] || break
    place=$(outer_place "$wid") || place=""
    [[ -n "$place" && ( -z "$want" || "$place" == "$want" ) ]] && break
    sleep 0.1
  done
  [[ -z "$want" || "$place" == "$want" ]] || echo "window at '$place'" >&2
  kill -TERM "$pid"
  wait "$pid" || true
  pid=""
  sed -n "${line}p" "$dir/init.ini" | tr -d '\r'
}

rm -f "$dir/init.ini"
for start in 1 2 3; do
  got=$(run 0,0,4935,4935 3)
  echo "start $start: line 3 $got"
  if [[ "$got" == 0,0,4935,4935 ]]; then passed=$((passed + 1)); else fail "start $start wrote $got"; fi
done

# A stored place is shown as the outer place and written back unchanged, run after run.
for run in 1 2; do
  printf '"*.mid"\r\n"*.txt"\r\n1500,1500,6000,7500\r\n' >"$dir/init.ini"
  [[ $run == 1 ]] || cp "$dir/init.kept" "$dir/init.ini"
  got=$(run 1500,1500,6000,7500 3)
  cp "$dir/init.ini" "$dir/init.kept"
  echo "stored place, run $run: line 3 $got"
  if [[ "$got" == 1500,1500,6000,7500 ]]; then passed=$((passed + 1)); else fail "stored place run $run wrote $got"; fi
done

for stored in 'c:\windows' '' 'music' "$dir/gone"; do
  {
    printf '"*.mid"\r\n"*.txt"\r\n0,0,4935,4935\r\n""\r\n""\r\n""\r\n"%s"\r\n' "$stored"
  } >"$dir/init.ini"
  got=$(run "" 7)
  if [[ "$got" == "\"$dir\"" ]]; then passed=$((passed + 1)); else fail "start directory '$stored' gave $got"; fi
done

echo "$passed passed, $failed failed"
((failed == 0))
