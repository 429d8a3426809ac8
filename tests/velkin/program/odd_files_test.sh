#!/usr/bin/env bash
# The real program on what a Linux system holds: names that are not UTF-8, a FIFO and a link
# to a device on the command line, arguments that look like toolkit options, temp.tmp in
# code page 932 that is also valid UTF-8, and a full disk at exit. Each run shows its window
# on a private X server (or, without one, reaches the end of start-up) and closes on SIGTERM.
set -euo pipefail
velkin=$1
work=$(mktemp -d)
small=""
# shellcheck source=../../support/xserver.sh
source "$(dirname "$0")/../../support/xserver.sh"
cleanup() {
  [[ -n "$small" ]] && umount -l "$small" 2>/dev/null || true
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
ok() { passed=$((passed + 1)); }

if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  start_x_server "$work/x"
  export DISPLAY=$x_display QT_QPA_PLATFORM=xcb
else
  export QT_QPA_PLATFORM=offscreen
fi

# init.ini with text auto-save on and the given start directory.
settings() {
  {
    printf '"*.mid;*.mp3"\r\n"*.txt"\r\n0,0,4935,4935\r\n""\r\n""\r\n""\r\n"%s"\r\n1,1,1\r\n1,2,0\r\n' "$2"
    for _ in $(seq 16); do printf '#TRUE#\r\n'; done
    printf '#TRUE#,#TRUE#,#TRUE#\r\n'
  } >"$1/init.ini"
}

# Starts velkin from app directory $1 with the remaining arguments, waits until its window
# shows (without an X server, for two seconds), sends SIGTERM and waits
# for the end. Standard error goes to $1.stderr, beside the app directory (which may be full).
run() {
  local app=$1 pid shown=0
  shift
  (cd "$app/cwd" 2>/dev/null || cd "$app"; exec "$app/velkin" "$@") 2>"$app.stderr" &
  pid=$!
  for _ in $(seq 300); do
    if [[ -n "$x_server_pid" ]]; then
      xdotool search --pid "$pid" --name '^Velkin\.' >/dev/null 2>&1 && { shown=1; break; }
    else
      sleep 2 # no window to see: give start-up its time
      shown=1
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  ((shown)) || fail "$app: no window for: $*"
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    fail "$app: did not close on SIGTERM: $*"
  fi
  wait "$pid" || true
}

newapp() {
  local app="$work/$1"
  mkdir -p "$app"
  cp "$velkin" "$app/velkin"
  echo "$app"
}

# A start directory named in Shift-JIS (音楽) holding あい.mp3 and a name of stray bytes:
# velkin starts there, opens the Shift-JIS text file given on the command line, and writes
# the directory back to init.ini as the text it reads as: 音楽 behind the mark (U+2060) that
# keeps it apart from a UTF-8 音楽, which code page 932 cannot hold, so in UTF-8.
app=$(newapp names)
music="$app/"$'\x89\xb9\x8a\x79'
mkdir -p "$music"
printf 'mp3' >"$music/"$'\x82\xa0\x82\xa2.mp3'
printf 'mid' >"$music/"$'\xff\xfe.mid'
printf 'text of \x82\xa4\r\n' >"$music/"$'\x82\xa4.txt'
settings "$app" "$music"
printf 'old\r\n' >"$app/temp.tmp"
run "$app" "$music/"$'\x82\xa4.txt'
line7=$'"'"$app/"$'\xe2\x81\xa0\xe9\x9f\xb3\xe6\xa5\xbd"\r'
if [[ "$(sed -n 7p "$app/init.ini")" == "$line7" && "$(head -c 3 "$app/init.ini" | od -An -tx1)" == " ef bb bf" ]]; then
  ok
else
  fail "start directory not kept: $(sed -n 7p "$app/init.ini" | od -c | head -3)"
fi
if cmp -s "$app/temp.tmp" <(printf 'text of \x82\xa4\r\n'); then ok; else
  fail "Shift-JIS named text file not opened: $(od -c "$app/temp.tmp" | head -3)"
fi
[[ -e "$music/"$'\x82\xa0\x82\xa2.mp3' && -e "$music/"$'\xff\xfe.mid' ]] && ok || fail "files lost"

# Arguments that the toolkit would take as its own options name files like any other.
for name in -reverse.txt -style=x.txt; do
  app=$(newapp "opt$name")
  mkdir -p "$app/cwd"
  printf 'from %s\r\n' "$name" >"$app/cwd/$name"
  settings "$app" "$app"
  printf 'old\r\n' >"$app/temp.tmp"
  run "$app" "$name"
  if cmp -s "$app/temp.tmp" "$app/cwd/$name"; then ok; else
    fail "$name not opened: $(cat "$app/temp.tmp")"
  fi
done

# A FIFO and a link to /dev/zero: nothing waits, nothing reads without end, the text stays.
for name in FIFO.mid z.txt; do
  app=$(newapp "special-$name")
  if [[ "$name" == FIFO.mid ]]; then mkfifo "$app/$name"; else ln -s /dev/zero "$app/$name"; fi
  settings "$app" "$app"
  printf 'kept\r\n' >"$app/temp.tmp"
  run "$app" "$app/$name"
  if cmp -s "$app/temp.tmp" <(printf 'kept\r\n'); then ok; else fail "$name changed the text"; fi
done

# init.ini and temp.tmp as links to a FIFO: start-up reads nothing and waits for nothing,
# and the close replaces the links, never the FIFO they name.
app=$(newapp links)
mkfifo "$app/pipe"
ln -s "$app/pipe" "$app/init.ini"
ln -s "$app/pipe" "$app/temp.tmp"
run "$app"
if [[ -p "$app/pipe" && -f "$app/init.ini" && ! -L "$app/init.ini" ]]; then ok; else
  fail "links to a FIFO: $(ls -l "$app")"
fi

# temp.tmp in code page 932 comes back byte for byte, final CR LF included.
i=0
# So does code page 932 that begins as the UTF-8 mark does, with no UTF-8 after it.
for hex in 'fa e0 41' 'c3 bd 20 cf b2 20 d0 bd' '8e 8a 96 da 81 5b 83 93 83 5e 81 5b' \
  'ef bb bf 61 62 63 95 5c ff'; do
  i=$((i + 1))
  app=$(newapp "temp$i")
  settings "$app" "$app"
  printf "$(printf '\\x%s' $hex)\r\n" >"$app/temp.tmp"
  cp "$app/temp.tmp" "$app/expected"
  run "$app"
  if cmp -s "$app/temp.tmp" "$app/expected"; then ok; else
    fail "temp.tmp $hex came back as $(od -An -tx1 "$app/temp.tmp")"
  fi
done

# A full disk at exit: both files stay as they were and standard error names them.
app="$work/small"
mkdir -p "$app"
size=$(($(stat -c %s "$velkin") / 1024 + 256))
if mount -t tmpfs -o "size=${size}k" velkin-full "$app" 2>/dev/null; then
  small=$app
  cp "$velkin" "$app/velkin"
  settings "$app" "$app"
  printf 'kept\r\n' >"$app/temp.tmp"
  cp "$app/init.ini" "$work/init.expected"
  dd if=/dev/zero of="$app/fill" bs=4k 2>/dev/null || true
  run "$app"
  if cmp -s "$app/temp.tmp" <(printf 'kept\r\n') && cmp -s "$app/init.ini" "$work/init.expected"; then
    ok
  else
    fail "a full disk changed the files"
  fi
  for f in init.ini temp.tmp; do
    if grep -qF "ファイルを書き込めませんでした: $app/$f" "$app.stderr"; then ok; else
      fail "no word of $f on standard error: $(cat "$app.stderr")"
    fi
  done
  umount -l "$app"
  small=""
else
  echo "skipped: no small file system can be mounted here"
fi

echo "$passed passed, $failures failed"
((failures == 0))
