#!/usr/bin/env bash
# The real quorvel on the virtual drive (preloaded), no QUORVEL_DRIVES: it finds the drive
# itself and by the names the desktop gives it, lists and plays the Enhanced CD, and tells
# the desktop the tracks' CD-Text in code page 932, on a session bus and a sound server of
# this test's own.
set -euo pipefail
quorvel=$1 drive_lib=$2 make_drive_disc=$3
for tool in dbus-daemon playerctl pulseaudio; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
dir=$(mktemp -d)
bus_pid="" pulse_pid="" quorvel_pid=""
cleanup() {
  for p in $quorvel_pid $bus_pid $pulse_pid; do kill "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  [[ -s "$dir/quorvel.log" ]] && tail -20 "$dir/quorvel.log"
  exit 1
}
waitfor() {
  local what=$1
  shift
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
}
is() {
  local want=$1
  shift
  [[ "$(playerctl "$@" 2>/dev/null)" == "$want" ]]
}

# shellcheck source=../../support/private_servers.sh
source "$(dirname "$0")/../../support/private_servers.sh"
unset DISPLAY WAYLAND_DISPLAY QUORVEL_DRIVES
start_private_pulse "$dir" || fail "no sound server"
start_private_bus "$dir"
export QT_QPA_PLATFORM=offscreen

disc=$("$make_drive_disc" "$dir/discs")
printf 'path /dev/sr0\ndisc %s\ntray closed\n' "$disc" >"$dir/control"
passed=0
for args in "" "/dev/sr0" "cdda://sr0"; do
  : >"$dir/drive.log"
  # shellcheck disable=SC2086 # no argument at all for the first run
  LD_PRELOAD=$drive_lib VIRTUAL_DRIVE=$dir/control VIRTUAL_DRIVE_LOG=$dir/drive.log \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
    "$quorvel" $args >"$dir/quorvel.log" 2>&1 &
  quorvel_pid=$!
  waitfor "quorvel ${args:-alone} plays the drive" is Playing -p quorvel status
  waitfor "the first track's title" is "春の歌" -p quorvel metadata title
  is "演奏者" -p quorvel metadata artist || fail "artist: $(playerctl -p quorvel metadata artist)"
  is 10000000 -p quorvel metadata mpris:length || fail "length: $(playerctl -p quorvel metadata mpris:length)"
  playerctl -p quorvel next
  waitfor "track 2 after next" is "夏の歌" -p quorvel metadata title
  is 65000000 -p quorvel metadata mpris:length || fail "track 2's length"
  waitfor "track 2's sectors read from the drive" grep -q "read 750[0-9]* 8" "$dir/drive.log"
  grep -q "read of data track" "$dir/drive.log" && fail "a data track was read"
  grep -q "packet read-toc format 5" "$dir/drive.log" || fail "no CD-Text asked"
  kill "$quorvel_pid"
  wait "$quorvel_pid" || true
  quorvel_pid=""
  echo "ok: quorvel ${args:-without arguments} on the drive: titles, artist, lengths"
  passed=$((passed + 1))
done
echo "$passed passed"
