#!/usr/bin/env bash
# The real program on paths that come from outside the file list: twins (the same characters
# in UTF-8 and in code page 932) named on the command line and through a media controller's
# OpenUri play the named file's own tone; twins in one directory are each listed, opened and
# deleted; a directory holding '"' keeps init.ini in its place over two starts; a relative
# command line is taken against the working directory; XDG_CONFIG_HOME that is relative is
# ignored; a text file in UTF-16 is shown. On a private X server, sound server and bus.
set -euo pipefail
shopt -s nullglob
velkin=$1
for tool in Xvfb xdotool xprop pulseaudio parec sox dbus-daemon dbus-send; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
work=$(mktemp -d)
pulse_pid="" bus_pid=""
# shellcheck source=../../support/xserver.sh
source "$(dirname "$0")/../../support/xserver.sh"
cleanup() {
  for p in $pulse_pid $bus_pid; do kill "$p" 2>/dev/null || true; done
  stop_x_servers
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passed=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
ok() {
  echo "ok: $*"
  passed=$((passed + 1))
}

start_x_server "$work/x"
export DISPLAY=$x_display QT_QPA_PLATFORM=xcb
# shellcheck source=../../support/private_servers.sh
source "$(dirname "$0")/../../support/private_servers.sh"
unset WAYLAND_DISPLAY
start_private_pulse "$work" || { echo "no sound server"; exit 1; }
start_private_bus "$work"

# The sink's loudest sample over 0.4 s, 0 to 1; and the pitch of 0.5 s of it, in Hz.
level() {
  timeout 0.4 parec -d null.monitor --raw --format=s16le --rate=44100 --channels=2 \
    >"$work/heard.raw" 2>/dev/null || true
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$work/heard.raw" -n stat 2>&1 |
    awk '/^Maximum amplitude/ { print $3 }'
}
sounding() { awk -v l="$(level)" 'BEGIN { exit !(l > 0.05) }'; }
pitch() {
  timeout 0.5 parec -d null.monitor --raw --format=s16le --rate=44100 --channels=2 \
    >"$work/heard.raw" 2>/dev/null || true
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$work/heard.raw" -n remix 1 stat 2>&1 |
    awk '/^Rough +frequency/ { print $3 }'
}
near() { awk -v f="$1" -v want="$2" 'BEGIN { exit !(f > want * 0.85 && f < want * 1.15) }'; }

# init.ini with the given start directory and text auto-save switch; every other value set
# apart from its default, so that a shifted item shows.
settings() {
  {
    printf '"*.mid;*.wav;*.mp3"\r\n"*.txt"\r\n0,0,4935,4935\r\n"%s"\r\n""\r\n"/b3"\r\n"%s"\r\n' "$2" "$2"
    printf '1,-1,2\r\n3,1,0\r\n'
    for i in $(seq 16); do if ((i == 5 || i == 6)); then printf '#FALSE#\r\n'; else printf '#TRUE#\r\n'; fi; done
    printf '#TRUE#,%s,#TRUE#\r\n' "$3"
  } >"$1/init.ini"
}

newapp() {
  local app="$work/$1"
  mkdir -p "$app"
  cp "$velkin" "$app/velkin"
  echo "$app"
}

pid=""
# start APP CWD ARGS...: velkin from APP's copy, in CWD, until its window shows.
start() {
  local app=$1 cwd=$2
  shift 2
  (cd "$cwd" && exec "$app/velkin" "$@") 2>>"$work/velkin.stderr" &
  pid=$!
  wid=""
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Velkin\.' 2>/dev/null | head -1 || true)
    [[ -n "$wid" ]] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "$app: no window for: $* ($(tail -n 3 "$work/velkin.stderr" | tr '\n' ' '))"
}
# Closes the running velkin the normal way and waits for its end.
close() {
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    fail "did not close on SIGTERM"
  fi
  wait "$pid" 2>/dev/null || true
}
# The tone velkin plays, in Hz, polled until it is the one wanted (a tone left over from
# the last file dies away) or the deadline passes; "none" when nothing ever sounds. A twin's
# tone never turns into the named file's, so a wrong file still fails.
tone() {
  local want=$1 heard=none
  for _ in $(seq 40); do
    if sounding; then
      heard=$(pitch)
      near "$heard" "$want" && break
    fi
    sleep 0.1
  done
  echo "$heard"
}

music=$work/Music
mkdir -p "$music"
low=$music/$'\xe8\xa1\xa8'          # 表 in UTF-8
high=$music/$'\x95\x5c'             # 表 in code page 932
sox -n -r 44100 -c 2 -b 16 "$low.wav" synth 8 sine 440
sox -n -r 44100 -c 2 -b 16 "$high.wav" synth 8 sine 1320
mkdir -p "$low" "$high"
cp "$low.wav" "$low/tone.wav"
cp "$high.wav" "$high/tone.wav"

# The caption and the media controls' title as other programs read them: the text alone.
# (_NET_WM_NAME is UTF-8; Metadata's title is the string after its key.)
caption() { xprop -id "$wid" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
mprisTitle() {
  dbus-send --print-reply --dest=org.mpris.MediaPlayer2.velkin /org/mpris/MediaPlayer2 \
    org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:Metadata 2>/dev/null |
    grep -A1 '"xesam:title"' | sed -n 's/^ *variant *string "\(.*\)"$/\1/p'
}

# Twins named on the command line, files and directories: each plays its own tone, shows
# as its text, and the browser goes to the directory named (line 7 after the close).
app=$(newapp twins)
for c in "$low.wav 440 $music 表" "$high.wav 1320 $music 表" "$low/tone.wav 440 $low tone" \
  "$high/tone.wav 1320 $high tone"; do
  read -r file hz dir shown <<<"$c"
  settings "$app" "$app" '#FALSE#'
  start "$app" "$app" "$file"
  heard=$(tone "$hz")
  for _ in $(seq 50); do [[ "$(caption)" == "Velkin. - $shown" ]] && break; sleep 0.1; done
  if [[ "$(caption)" == "Velkin. - $shown" && "$(mprisTitle)" == "$shown.wav" ]]; then
    ok "$(printf %q "$file") reads as $shown"
  else
    fail "$(printf %q "$file"): caption $(caption | od -An -tx1 | head -2), title $(mprisTitle | od -An -tx1)"
  fi
  close
  if near "$heard" "$hz"; then ok "$(printf %q "$file") plays ${heard} Hz"; else
    fail "$(printf %q "$file"): heard $heard Hz, not $hz"
  fi
  # The directory as velkin reads it: a code page 932 part behind its mark, in UTF-8.
  line7=$(sed -n 7p "$app/init.ini" | tr -d '\r')
  if [[ "$dir" == "$high" ]]; then
    want="\"$music/"$'\xe2\x81\xa0\xe8\xa1\xa8'"\""
  elif [[ "$dir" == "$low" ]]; then
    want="\"$music/"$'\x95\x5c'"\"" # the text 表, written in code page 932
  else
    want="\"$music\""
  fi
  if [[ "$line7" == "$want" ]]; then ok "the browser went to $(printf %q "$dir")"; else
    fail "line 7 after $(printf %q "$file"): $(printf %q "$line7"), not $(printf %q "$want")"
  fi
done

# The same twins through a media controller's OpenUri, percent-encoded bytes as a file
# manager sends them.
app=$(newapp openuri)
settings "$app" "$app" '#FALSE#'
start "$app" "$app"
for c in "%95%5C.wav 1320" "%E8%A1%A8.wav 440" "%95%5C/tone.wav 1320"; do
  read -r name hz <<<"$c"
  for _ in $(seq 100); do
    dbus-send --print-reply --dest=org.mpris.MediaPlayer2.velkin /org/mpris/MediaPlayer2 \
      org.mpris.MediaPlayer2.Player.OpenUri "string:file://$music/$name" >/dev/null 2>&1 && break
    sleep 0.1
  done
  heard=$(tone "$hz")
  if near "$heard" "$hz"; then ok "OpenUri $name plays ${heard} Hz"; else
    fail "OpenUri $name: heard $heard Hz, not $hz"
  fi
done
close

# Half-width kana twins in one directory: both are listed, the UTF-8 one first; each in turn
# is opened from the file list (its text goes to temp.tmp at the close) and deleted, and that
# one alone goes. A third file, listed first, leaves the last entry one to move to: moving the
# highlight is what selects.
app=$(newapp kana)
kana=$work/twins-kana
mkdir -p "$kana"
printf 'the UTF-8 one\r\n' >"$kana/"$'\xef\xbd\xb1\xef\xbe\x9d.txt'
printf 'the code page 932 one\r\n' >"$kana/"$'\xb1\xdd.txt'
printf 'stays\r\n' >"$kana/00.txt"
opened=()
# Polls a condition (a command) with a generous deadline; false when it never holds.
until_true() {
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
focused() { xdotool windowfocus "$wid" 2>/dev/null; [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$wid" ]]; }
asking() { (($(xdotool search --onlyvisible --pid "$pid" --name '^Velkin\.$' 2>/dev/null | wc -l) >= 2)); }
fewer() { (($(ls "$kana" | wc -l) < $1)); }
for keys in End End; do
  settings "$app" "$kana" '#TRUE#'
  : >"$app/temp.tmp"
  start "$app" "$app"
  count=$(ls "$kana" | wc -l)
  until_true focused || fail "the window never took the focus"
  # From the text box back to the file list, to the entry, open it, and delete it: Yes.
  xdotool key shift+Tab shift+Tab shift+Tab "$keys" Return Delete 2>/dev/null
  if until_true asking; then
    xdotool key Return 2>/dev/null
    until_true fewer "$count" || fail "$keys: nothing deleted"
  else
    fail "$keys: no question before the delete"
  fi
  close
  opened+=("$(tr -d '\r\n' <"$app/temp.tmp")")
done
left=$(cat "$kana"/* | tr -d '\r' | tr '\n' '|')
if [[ "${opened[0]}" == "the code page 932 one" && "${opened[1]}" == "the UTF-8 one" &&
  "$left" == "stays|" ]]; then
  ok "both kana twins listed, each opened and deleted exactly"
else
  fail "kana twins: opened '${opened[*]}'; left '$left'"
fi

# A directory holding '"' and ',': open a file there, close, start again without one. The
# browser is in that directory and lines 8 to 26 are as they were.
app=$(newapp quote)
quoted=$work/'q"uo,te'
mkdir -p "$quoted"
cp "$low.wav" "$quoted/song.wav"
settings "$app" "$app" '#FALSE#'
before=$(sed -n '8,26p' "$app/init.ini")
start "$app" "$app" "$quoted/song.wav"
close
start "$app" "$app"
close
if [[ "$(sed -n 7p "$app/init.ini")" == "\"$work/q\"\"uo,te\""$'\r' ]]; then
  ok "line 7 holds the directory with its quote doubled, after a second start too"
else
  fail "line 7: $(sed -n 7p "$app/init.ini")"
fi
if [[ "$(sed -n '8,26p' "$app/init.ini")" == "$before" ]]; then
  ok "lines 8-9, 10-25 and 26 unchanged"
else
  fail "lines 8 to 26 moved: $(sed -n '8,26p' "$app/init.ini" | tr '\r\n' ' ')"
fi

# A relative command line: cd DIR; velkin song.wav puts DIR on line 7; so does a relative
# path through a code page 932 directory, and the working directory as the shell shows it
# (a link's own name).
app=$(newapp relative)
mkdir -p "$work/cd/Songs"
cp "$low.wav" "$work/cd/Songs/song.wav"
ln -s "$work/cd/Songs" "$work/cd/Linked"
for c in "$work/cd/Songs song.wav $work/cd/Songs" \
  "$music ./$(basename "$high")/tone.wav $music/"$'\xe2\x81\xa0\xe8\xa1\xa8' \
  "$work/cd/Linked song.wav $work/cd/Linked" "$work/cd/Songs ../Songs/song.wav $work/cd/Songs"; do
  read -r dir arg want <<<"$c"
  settings "$app" "$app" '#FALSE#'
  start "$app" "$dir" "$arg"
  close
  if [[ "$(sed -n 7p "$app/init.ini")" == "\"$want\""$'\r' ]]; then
    ok "cd $(printf %q "$dir"); velkin $(printf %q "$arg") leaves the browser there"
  else
    fail "cd $(printf %q "$dir"); velkin $(printf %q "$arg"): line 7 $(sed -n 7p "$app/init.ini" | od -c | head -3)"
  fi
done

# Installed, with XDG_CONFIG_HOME relative: the rules say to ignore it, so the files go to
# HOME/.config/velkin, and none of them is made against the working directory.
prefix=$work/xdg/usr
mkdir -p "$prefix/bin" "$prefix/share/applications" "$work/xdg/home" "$work/xdg/cwd"
cp "$velkin" "$prefix/bin/velkin"
: >"$prefix/share/applications/velkin.desktop"
HOME=$work/xdg/home XDG_CONFIG_HOME=relative/config start "$prefix/bin" "$work/xdg/cwd"
close
# (libpulse itself keeps its cookie under the relative value; velkin makes nothing there.)
if [[ -s "$work/xdg/home/.config/velkin/init.ini" && -z "$(find "$work/xdg/cwd" -name 'velkin*')" ]]; then
  ok "a relative XDG_CONFIG_HOME is ignored"
else
  fail "relative XDG_CONFIG_HOME: $(find "$work/xdg" | tr '\n' ' ')"
fi
# The folders it made there are the user's alone (0700), as the XDG rules ask.
modes=$(stat -c %a "$work/xdg/home/.config" "$work/xdg/home/.config/velkin" | tr '\n' ' ')
if [[ "$modes" == "700 700 " ]]; then ok "its settings folders are 0700"; else fail "settings folders $modes"; fi

# A text file in UTF-16 (Notepad's "Unicode") is shown as its text: temp.tmp holds it in code
# page 932 at the close, and the file itself is left as it was.
app=$(newapp utf16)
printf '\xff\xfe\xe5\x65\x2c\x67\x9e\x8a\x0d\x00\x0a\x00' >"$work/unicode.txt" # 日本語
cp "$work/unicode.txt" "$work/unicode.expected"
settings "$app" "$app" '#TRUE#'
: >"$app/temp.tmp"
start "$app" "$app" "$work/unicode.txt"
close
if cmp -s "$app/temp.tmp" <(printf '\x93\xfa\x96\x7b\x8c\xea\r\n') &&
  cmp -s "$work/unicode.txt" "$work/unicode.expected"; then
  ok "a UTF-16 text file is shown, and not written"
else
  fail "UTF-16 text: temp.tmp $(od -An -tx1 "$app/temp.tmp")"
fi

echo "$passed passed, $failures failed"
((failures == 0))
