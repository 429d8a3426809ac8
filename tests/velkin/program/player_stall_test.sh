#!/usr/bin/env bash
# velkin on repeat with files whose pass lasts almost nothing, and with its sound server
# stopped (SIGSTOP) while it plays: it stays light, and SIGTERM still closes it with the text
# saved. The sound server is this test's own; the run's shared one is never touched.
#   player_stall_test.sh VELKIN MAKE_MEDIA
set -uo pipefail
velkin=$1 make_media=$2
for tool in pulseaudio pactl; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
dir=$(mktemp -d)
pid="" pulse_pid=""
cleanup() {
  [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null
  if [[ -n "$pulse_pid" ]]; then
    kill -CONT "$pulse_pid" 2>/dev/null
    kill -9 "$pulse_pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
passed=0 failed=0
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}

export XDG_RUNTIME_DIR=$dir/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen
pulseaudio -D -n --exit-idle-time=-1 --disallow-exit --system=false \
  --load=module-null-sink --load=module-native-protocol-unix --use-pid-file=yes 2>/dev/null
for _ in $(seq 200); do
  pulse_pid=$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null || true)
  [[ -n "$pulse_pid" ]] && pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null 2>&1 || { echo "no sound server"; exit 1; }

# Bytes from hex digits.
bytes() { printf "$(sed 's/\(..\)/\\x\1/g' <<<"$1")"; }
# A Standard MIDI File of one track, 480 ticks a quarter note, from its events in hex.
midi() {
  local track="$1"00ff2f00
  bytes 4d546864000000060000000101e04d54726b
  bytes "$(printf '%08x' $((${#track} / 2)))$track"
}
# Forty notes at one microsecond a quarter note: the whole file lasts 40 us.
notes=""
for i in $(seq 0 39); do
  n=$(printf '%02x' $((60 + i % 12)))
  notes+="0090${n}64836080${n}00"
done
midi "00ff5103000001$notes" >"$dir/instant.mid"
# A GS reset and a GM reset, no notes, and a name that keeps it over 200 bytes.
midi "00f00a4110421240007f0041f700f0057e7f0901f700ff03a0$(printf '72%.0s' $(seq 160))0aff0100" \
  >"$dir/reset.mid"
"$make_media" mp3 "$dir/song.mp3" 20 >/dev/null || { echo "no MP3 encoder"; exit 1; }

cp "$velkin" "$dir/velkin"
# Repeat on, text auto-save on, started in $dir.
settings() {
  {
    printf '"*.mid;*.mp3"\r\n"*.txt"\r\n0,0,4935,4935\r\n""\r\n""\r\n""\r\n"%s"\r\n1,1,1\r\n1,2,0\r\n' "$dir"
    for _ in $(seq 16); do printf '#TRUE#\r\n'; done
    printf '#TRUE#,#TRUE#,#TRUE#\r\n'
  } >"$dir/init.ini"
  printf 'typed text\r\n' >"$dir/temp.tmp"
  touch -d '2001-01-01' "$dir/temp.tmp"
}
catches_term() { # signal 15 is bit 14 of the caught signals
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || return 1
  [[ -n "$mask" ]] && (((16#$mask >> 14) & 1))
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# This velkin's own stream: the last one's may still be listed a moment after it exited.
playing() { pactl list sink-inputs 2>/dev/null | grep -q "application.process.id = \"$pid\""; }
# Starts velkin on $1 and waits until it has set up its signals and its sound plays (or, for
# a file that ends at once, at least has begun).
start() {
  settings
  "$dir/velkin" "$1" >"$dir/velkin.log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    catches_term && break
    sleep 0.05
  done
  catches_term || { fail "$(basename "$1"): velkin never caught SIGTERM"; return 1; }
}
# SIGTERM: velkin must be gone within a generous deadline, temp.tmp written at exit.
closes() {
  local what=$1 t0
  t0=$(now_ms)
  kill -TERM "$pid"
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$what: velkin did not close on SIGTERM"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    pid=""
    return 1
  fi
  wait "$pid" 2>/dev/null
  pid=""
  echo "$what: closed $(($(now_ms) - t0)) ms after SIGTERM"
  [[ "$(cat "$dir/temp.tmp")" == $'typed text\r' && "$dir/temp.tmp" -nt "$dir/velkin" ]] ||
    { fail "$what: the text was not saved at exit"; return 1; }
}

# A pass that ends at once: paced, so velkin idles and its window's thread answers signals.
ticks_per_second=$(getconf CLK_TCK)
for file in instant.mid reset.mid; do
  start "$dir/$file" || continue
  sleep 1 # what the file costs once it runs, not its start
  c0=$(cpu_ticks) t0=$(now_ms)
  sleep 4
  c1=$(cpu_ticks) t1=$(now_ms)
  share=$(((c1 - c0) * 1000 * 100 / ticks_per_second / (t1 - t0)))
  echo "$file on repeat: $share % of a core"
  # A spinning loop takes a whole core or more; paced, the plain build takes a few per cent
  # and the sanitizer build, doing the same work several times slower, under a third.
  ((share < 60)) || fail "$file on repeat takes $share % of a core"
  closes "$file" && passed=$((passed + 1))
done

# The sound server stopped while an MP3 plays.
if start "$dir/song.mp3"; then
  for _ in $(seq 300); do
    playing && break
    sleep 0.1
  done
  if playing; then
    sleep 0.5
    kill -STOP "$pulse_pid"
    closes "sound server stopped" && passed=$((passed + 1))
    kill -CONT "$pulse_pid"
  else
    fail "the MP3 never played"
  fi
fi

echo "$passed passed, $failed failed"
((failed == 0))
