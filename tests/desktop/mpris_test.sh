#!/usr/bin/env bash
# velkin and quorvel on a session bus of their own, driven by playerctl as the desktop's
# media keys and sound applet drive them. They play into a sound server of this test's
# own, so its null sink's monitor hears them and nothing else.
set -euo pipefail
velkin=$1 quorvel=$2 make_media=$3 make_disc_image=$4
for tool in dbus-daemon playerctl pulseaudio parec sox; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

dir=$(mktemp -d)
bus_pid="" pulse_pid="" velkin_pid="" quorvel_pid=""
cleanup() {
  for p in $velkin_pid $quorvel_pid $bus_pid $pulse_pid; do kill "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
passed=0
fail() {
  echo "FAILED: $*"
  for log in "$dir"/*.log; do [[ -s "$log" ]] && { echo "--- $log"; tail -20 "$log"; }; done
  echo "$passed passed, 1 failed"
  exit 1
}
ok() {
  echo "ok: $*"
  passed=$((passed + 1))
}
# Polls a condition (a command) until it holds, with a generous deadline.
waitfor() {
  local what=$1
  shift
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
}

# shellcheck source=../support/private_servers.sh
source "$(dirname "$0")/../support/private_servers.sh"
unset DISPLAY WAYLAND_DISPLAY
start_private_pulse "$dir" || fail "no sound server"
start_private_bus "$dir"
export QT_QPA_PLATFORM=offscreen

# Loudest sample of 0.4 s of what the sink plays, 0 to 1.
level() {
  timeout 0.4 parec -d null.monitor --raw --format=s16le --rate=44100 --channels=2 \
    >"$dir/heard.raw" 2>/dev/null || true
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$dir/heard.raw" -n stat 2>&1 |
    awk '/^Maximum amplitude/ { print $3 }'
}
sounding() { awk -v l="$(level)" 'BEGIN { exit !(l > 0.05) }'; }
silent() { awk -v l="$(level)" 'BEGIN { exit !(l == 0) }'; }
is() { # is EXPECTED playerctl ARGS...: playerctl prints exactly EXPECTED
  local want=$1
  shift
  [[ "$(playerctl "$@" 2>/dev/null)" == "$want" ]]
}
above() { # above SECONDS PLAYER: the player's position is past SECONDS
  awk -v p="$(playerctl -p "$2" position 2>/dev/null || echo 0)" -v s="$1" 'BEGIN { exit !(p > s) }'
}

# velkin from a directory of its own, so its init.ini is this test's.
mkdir "$dir/app"
cp "$velkin" "$dir/app/velkin"
title=$'\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\xe3\x81\xae\xe6\xad\x8c' # テストの歌, cp932 in the tag
"$make_media" mp3 "$dir/song.mp3" 20 "$title" "The Fixtures"
"$dir/app/velkin" "$dir/song.mp3" >"$dir/velkin.log" 2>&1 &
velkin_pid=$!
waitfor "velkin on the bus" is Playing -p velkin status
ok "velkin plays and says so"
is "$title" -p velkin metadata title || fail "title: $(playerctl -p velkin metadata title)"
is "The Fixtures" -p velkin metadata artist || fail "artist: $(playerctl -p velkin metadata artist)"
is "file://$dir/song.mp3" -p velkin metadata xesam:url || fail "url"
known() { [[ -n "$(playerctl -p "$1" metadata "$2" 2>/dev/null)" ]]; }
waitfor "a length" known velkin mpris:length
length=$(playerctl -p velkin metadata mpris:length)
((length > 15000000 && length < 21000000)) || fail "length $length"
ok "metadata: the ID3v1 title and artist, the file, its length"

waitfor "sound before the pause" sounding
# An applet follows the status through the announced changes.
playerctl -p velkin --follow status >"$dir/follow.out" 2>/dev/null &
follow_pid=$!
waitfor "the follower starts" grep -qx Playing "$dir/follow.out"
playerctl -p velkin pause
waitfor "silence after the pause" silent
is Paused -p velkin status || fail "not paused"
waitfor "the pause announced" grep -qx Paused "$dir/follow.out"
kill "$follow_pid"
playerctl -p velkin play
waitfor "sound again after play" sounding
is Playing -p velkin status || fail "not playing"
ok "pause silences the sink and is announced, play brings the sound back"
playerctl -p velkin play-pause
waitfor "silence after play-pause" silent
playerctl -p velkin play-pause
waitfor "sound after play-pause again" sounding
ok "play-pause toggles as the pane's button does"

is Track -p velkin loop || fail "repeat starts on"
playerctl -p velkin loop None
is None -p velkin loop || fail "loop None"
playerctl -p velkin loop Playlist
is None -p velkin loop || fail "a loop velkin does not offer changed it"
next=$(dbus-send --print-reply=literal --dest=org.mpris.MediaPlayer2.velkin \
  /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get \
  string:org.mpris.MediaPlayer2.Player string:CanGoNext)
[[ "$next" == *"boolean false"* ]] || fail "velkin offers a next track: $next"
playerctl -p velkin stop
waitfor "silence after stop" silent
is Stopped -p velkin status || fail "not stopped: $(playerctl -p velkin status)"
ok "loop None releases repeat; stop stops"

# quorvel shows the image named on its command line first, as the desktop starts it.
"$make_disc_image" "$dir/discs" five 30 30 30 30 30 >/dev/null
"$make_disc_image" "$dir/discs" other 10 10 >/dev/null
QUORVEL_DRIVES=$dir/discs/other.cue "$quorvel" "file://$dir/discs/five.cue" >"$dir/quorvel.log" 2>&1 &
quorvel_pid=$!
waitfor "quorvel plays" is Playing -p quorvel status
ok "quorvel plays"
[[ "$(playerctl -l | sort | tr '\n' ' ')" == "quorvel velkin " ]] || fail "playerctl -l: $(playerctl -l)"
ok "playerctl -l lists both"
is "Track 01" -p quorvel metadata title || fail "first track: $(playerctl -p quorvel metadata title)"
is 30000000 -p quorvel metadata mpris:length || fail "the image named first is not the one shown"
is Playlist -p quorvel loop || fail "quorvel's loop"
ok "quorvel: the image from its command line, track 1 with its length"

# A step lets the status event catch up (it runs every second) before the next one.
for t in 2 3; do
  playerctl -p quorvel next
  waitfor "track $t after next" is "Track 0$t" -p quorvel metadata title
  waitfor "a second into track $t" above 1.2 quorvel
done
playerctl -p quorvel next
waitfor "track 4 after next from track 3" is "Track 04" -p quorvel metadata title
is Playing -p quorvel status || fail "not playing after next"
waitfor "track 4 goes on" above 0.5 quorvel
ok "next from track 3 of 5 plays track 4"

is Off -p quorvel shuffle || fail "random starts off"
playerctl -p quorvel shuffle On
is On -p quorvel shuffle || fail "shuffle On"
playerctl -p quorvel shuffle Off
is Off -p quorvel shuffle || fail "shuffle Off"
ok "shuffle follows Random"
playerctl -p quorvel pause
waitfor "quorvel paused" is Paused -p quorvel status
waitfor "silence after quorvel's pause" silent
playerctl -p quorvel play
waitfor "quorvel plays again" sounding
ok "quorvel: pause silences, play resumes"

# Both close the normal way, velkin asked by the desktop (Quit), quorvel by a signal;
# velkin's settings keep repeat off.
dbus-send --print-reply --dest=org.mpris.MediaPlayer2.velkin /org/mpris/MediaPlayer2 \
  org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit"
kill -TERM "$quorvel_pid"
for p in $velkin_pid $quorvel_pid; do
  wait "$p" || fail "a program did not exit cleanly"
done
velkin_pid="" quorvel_pid=""
repeat=$(sed -n 8p "$dir/app/init.ini" | cut -d, -f1)
[[ "$repeat" == 0 ]] || fail "init.ini keeps repeat as '$repeat'"
ok "Quit closes velkin, which writes repeat off at exit"
echo "$passed passed, 0 failed"
