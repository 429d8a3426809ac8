#!/usr/bin/env bash
# velkin stopped while it writes: closed with SIGTERM as it saves a large init.ini and
# temp.tmp, and killed with SIGKILL at random moments of that; then the same for a bookmark
# copy of a large file, made through the real window on Xvfb. After every stop each file is
# the old one or the new one, whole, and no temporary file is left in sight. Kill moments come
# from random delays; only outcomes are checked.
#   crash_safety_test.sh VELKIN [TRIALS]
set -uo pipefail
velkin=$1
trials=${2:-18}
work=$(mktemp -d)
pid=""
# shellcheck source=../../support/xserver.sh
source "$(dirname "$0")/../../support/xserver.sh"
clean_up_at_exit
# shellcheck source=../../support/verdicts.sh
source "$(dirname "$0")/../../support/verdicts.sh"

# A random delay of 0 to $1 milliseconds, as a sleep argument.
random_delay() {
  local ms=$((RANDOM * 32768 + RANDOM))
  ms=$((ms % ($1 * 1000 + 1)))
  printf '%d.%06d' $((ms / 1000000)) $((ms % 1000000))
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Waits up to 60 s for the process to have read $2 bytes (its start-up reads of the large
# files), so that the signal finds the settings loaded.
wait_read() {
  local p=$1 want=$2 rchar
  for _ in $(seq 600); do
    rchar=$(awk '/^rchar:/ {print $2}' "/proc/$p/io" 2>/dev/null) || return 1
    [[ -n "$rchar" ]] && ((rchar >= want)) && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 60 s for the process to end; gives its status.
wait_end() {
  local p=$1
  for _ in $(seq 600); do
    kill -0 "$p" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$p" 2>/dev/null; then
    kill -9 "$p"
    wait "$p" 2>/dev/null
    return 124
  fi
  wait "$p"
}

# Files in dir other than the expected names; temporaries of the replace scheme are reported
# apart: "stray NAME" or "temp NAME".
leftovers() {
  local dir=$1
  shift
  local f name known
  for f in "$dir"/* "$dir"/.[!.]*; do
    [[ -e "$f" || -L "$f" ]] || continue
    name=${f##*/}
    known=0
    for k in "$@"; do [[ "$name" == "$k" ]] && known=1; done
    ((known)) && continue
    if [[ "$name" =~ ^\..+\.saving-[0-9]+-[A-Za-z0-9]{6}$ ]]; then
      echo "temp $name"
    else
      echo "stray $name"
    fi
  done
}

# One of old or new, whole: prints which, or "torn".
which_of() {
  if cmp -s "$1" "$2"; then echo old; elif cmp -s "$1" "$3"; then echo new; else echo torn; fi
}

# ---- init.ini and temp.tmp ------------------------------------------------------------
app="$work/app"
mkdir -p "$app"
cp "$velkin" "$app/velkin"
# init.ini made large by a long text pattern, with text auto-save on; its last line lacks the
# 35th item, which velkin writes, so old and new differ.
{
  printf '"*.mid;*.mp3;*.wav"\r\n"*.txt'
  awk 'BEGIN { for (i = 1; i <= 400000; ++i) printf ";*.k%d", i }'
  printf '"\r\n0,0,4935,4935\r\n""\r\n""\r\n""\r\n"%s"\r\n1,1,0\r\n1,2,0\r\n' "$app"
  for _ in $(seq 16); do printf '#TRUE#\r\n'; done
  printf '#TRUE#,#TRUE#\r\n'
} >"$work/init.old"
# Text in code page 932 (日本語 and half-width kana), the old in temp.tmp, the new one opened
# from the command line, so that shut-down saves it over the old.
awk 'BEGIN { for (i = 1; i <= 150000; ++i) printf "old line %d \223\372\226\173\214\352 \266\305\r\n", i }' >"$work/temp.old"
awk 'BEGIN { for (i = 1; i <= 180000; ++i) printf "new line %d \220\126\202\265\202\242 \303\267\275\304\r\n", i }' >"$app/new.txt"
ready_bytes=$(($(stat -c %s "$work/init.old") + $(stat -c %s "$work/temp.old") + $(stat -c %s "$app/new.txt")))
known=(velkin init.ini temp.tmp new.txt)

start_app() {
  cp "$work/init.old" "$app/init.ini"
  cp "$work/temp.old" "$app/temp.tmp"
  QT_QPA_PLATFORM=offscreen "$app/velkin" "$app/new.txt" >/dev/null 2>"$work/stderr" &
  pid=$!
  if ! wait_read "$pid" "$ready_bytes"; then
    fail "velkin did not read its files at start"
    cat "$work/stderr"
    return 1
  fi
}

inode() { stat -c "%i %s %.9Y" "$1" 2>/dev/null; }

# Two undisturbed closes give the new files, and must agree with each other. The first also
# times, from SIGTERM, when each file is replaced and when the program ends: the kill delays
# are drawn around those moments.
for run in 1 2; do
  start_app || exit 1
  i0=$(inode "$app/init.ini")
  m0=$(inode "$app/temp.tmp")
  t0=$(now_ms)
  kill -TERM "$pid"
  if ((run == 1)); then
    init_ms="" temp_ms=""
    while kill -0 "$pid" 2>/dev/null; do
      [[ -z "$init_ms" && "$(inode "$app/init.ini")" != "$i0" ]] && init_ms=$(($(now_ms) - t0))
      [[ -z "$temp_ms" && "$(inode "$app/temp.tmp")" != "$m0" ]] && temp_ms=$(($(now_ms) - t0))
    done
    close_ms=$(($(now_ms) - t0))
  fi
  wait_end "$pid"
  status=$?
  pid=""
  if ((status != 0)); then
    fail "velkin closed on SIGTERM with status $status"
    cat "$work/stderr"
    exit 1
  fi
  cp "$app/init.ini" "$work/init.new.$run"
  cp "$app/temp.tmp" "$work/temp.new.$run"
done
if [[ -z "$init_ms" || -z "$temp_ms" ]]; then
  fail "a normal close did not replace both files"
  exit 1
fi
if ! cmp -s "$work/init.new.1" "$work/init.new.2" || ! cmp -s "$work/temp.new.1" "$work/temp.new.2"; then
  fail "two undisturbed runs wrote different files"
  exit 1
fi
mv "$work/init.new.1" "$work/init.new"
mv "$work/temp.new.1" "$work/temp.new"
cmp -s "$work/init.old" "$work/init.new" && fail "init.ini did not change: nothing to check"
cmp -s "$work/temp.new" "$app/new.txt" || fail "temp.tmp is not the text that was opened"
[[ -z "$(leftovers "$app" "${known[@]}")" ]] || fail "files left after a normal close: $(leftovers "$app" "${known[@]}")"

declare -A seen=()
temps=0
# A third of the kills anywhere until the program would have ended, a third in the 100 ms
# before init.ini was replaced (its writing, flushing and renaming), a third likewise for
# temp.tmp.
window=$((close_ms + close_ms / 5 + 1))
delay_for() {
  case $(($1 % 3)) in
  0) random_delay "$window" ;;
  1) echo "$(random_delay 100) $init_ms" ;;
  2) echo "$(random_delay 100) $temp_ms" ;;
  esac
}
for ((t = 1; t <= trials; ++t)); do
  failed_before=$failed
  start_app || break
  read -r d at < <(delay_for "$t")
  if [[ -n "${at:-}" ]]; then
    # d in 0..0.1 s, so the kill falls in [at - 80, at + 20] ms
    d=$(awk -v d="$d" -v at="$at" 'BEGIN { x = at / 1000 - 0.08 + d; printf "%.6f", x < 0 ? 0 : x }')
  fi
  kill -TERM "$pid"
  sleep "$d"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
  i=$(which_of "$app/init.ini" "$work/init.old" "$work/init.new")
  m=$(which_of "$app/temp.tmp" "$work/temp.old" "$work/temp.new")
  seen["$i/$m"]=1
  [[ "$i" == torn ]] && fail "trial $t: init.ini is neither the old nor the new file ($(stat -c %s "$app/init.ini") bytes)"
  [[ "$m" == torn ]] && fail "trial $t: temp.tmp is neither the old nor the new file ($(stat -c %s "$app/temp.tmp") bytes)"
  # temp.tmp is written after init.ini
  [[ "$i" == old && "$m" == new ]] && fail "trial $t: temp.tmp replaced before init.ini"
  while read -r kind name; do
    [[ -z "$kind" ]] && continue
    if [[ "$kind" == temp ]]; then
      # Named only just before its rename: it must hold the whole new file, and the next
      # write into this directory removes it (checked at the end).
      base=${name#.}
      base=${base%.saving-*}
      if ! cmp -s "$app/$name" "$work/${base%%.*}.new"; then
        fail "trial $t: temporary $name holds a part"
      fi
      temps=$((temps + 1))
    else
      fail "trial $t: stray file $name"
    fi
  done < <(leftovers "$app" "${known[@]}")
  ((failed == failed_before)) && passed=$((passed + 1))
done
# A normal run afterwards: it clears any temporary name a killed run left.
start_app && kill -TERM "$pid" && wait_end "$pid"
pid=""
[[ -z "$(leftovers "$app" "${known[@]}")" ]] || fail "left after a later run: $(leftovers "$app" "${known[@]}")"
echo "settings: $trials kills (close ${close_ms} ms, init.ini at ${init_ms} ms, temp.tmp at ${temp_ms} ms); outcomes (init.ini/temp.tmp): ${!seen[*]}; temporaries seen: $temps"

# ---- a bookmark copy of a large file ------------------------------------------------------
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "FAIL: Xvfb and xdotool are needed for the copy through the window"
  exit 1
fi
start_x_server "$work/x" 800x600x24 || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=$x_display

copy="$work/copy"
mkdir -p "$copy/src" "$copy/bm"
cp "$velkin" "$copy/velkin"
head -c $((32 << 20)) /dev/urandom >"$copy/src/big.wav"
head -c $((24 << 20)) /dev/zero | tr '\0' 'o' >"$work/big.old"
{
  printf '"*.wav"\r\n"*.txt"\r\n0,0,4935,4935\r\n"%s"\r\n""\r\n""\r\n"%s"\r\n1,1,0\r\n1,2,0\r\n' \
    "$copy/bm" "$copy/src"
  for _ in $(seq 16); do printf '#TRUE#\r\n'; done
  printf '#TRUE#,#FALSE#,#TRUE#\r\n'
} >"$work/copy.ini"

# Starts velkin, selects big.wav with the mouse, presses Ctrl+Alt+C and answers Yes.
start_copy() {
  cp "$work/copy.ini" "$copy/init.ini"
  cp "$work/big.old" "$copy/bm/big.wav"
  "$copy/velkin" >/dev/null 2>"$work/stderr" &
  pid=$!
  local w
  for _ in $(seq 120); do
    w=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    [[ -n "$w" ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 1
  done
  [[ -n "$w" ]] || { fail "velkin's window did not show"; cat "$work/stderr"; return 1; }
  # The file list's first entry, right of the directory list, in the stored 4935-twip window.
  xdotool mousemove --sync 190 67 click 1
  xdotool key ctrl+alt+c
  local dialog=""
  for _ in $(seq 300); do
    dialog=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$w" | head -1)
    [[ -n "$dialog" ]] && break
    sleep 0.1
  done
  [[ -n "$dialog" ]] || { fail "the copy question did not show"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  xdotool key Return
}

cmp -s "$copy/src/big.wav" "$work/big.old" && fail "copy fixtures do not differ"
start_copy || exit 1
t0=$(now_ms)
copied=0
for _ in $(seq 600); do
  cmp -s "$copy/bm/big.wav" "$copy/src/big.wav" && copied=1 && break
  sleep 0.05
done
copy_ms=$(($(now_ms) - t0))
kill -TERM "$pid"
wait_end "$pid"
pid=""
((copied)) || { fail "the bookmark copy through the window did not happen"; exit 1; }
[[ -z "$(leftovers "$copy/bm" big.wav)" ]] || fail "left beside a copy: $(leftovers "$copy/bm" big.wav)"

declare -A copy_seen=()
copy_trials=$((trials / 2))
window=$((copy_ms + copy_ms / 5 + 1))
for ((t = 1; t <= copy_trials; ++t)); do
  failed_before=$failed
  start_copy || break
  sleep "$(random_delay "$window")"
  # Every other trial is asked to close first: the copy it is in must still end whole.
  ((t % 2)) && kill -TERM "$pid" 2>/dev/null && sleep "$(random_delay "$window")"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
  c=$(which_of "$copy/bm/big.wav" "$work/big.old" "$copy/src/big.wav")
  copy_seen["$c"]=1
  [[ "$c" == torn ]] && fail "copy trial $t: the bookmark's file is neither old nor new ($(stat -c %s "$copy/bm/big.wav") bytes)"
  while read -r kind name; do
    [[ -z "$kind" ]] && continue
    if [[ "$kind" == temp ]] && cmp -s "$copy/bm/$name" "$copy/src/big.wav"; then
      rm -f "$copy/bm/$name" # whole, and only named for its rename; the next copy would clear it
      temps=$((temps + 1))
    else
      fail "copy trial $t: $kind file $name left in the bookmark directory"
    fi
  done < <(leftovers "$copy/bm" big.wav)
  ((failed == failed_before)) && passed=$((passed + 1))
done
echo "copy: $copy_trials kills within ${window} ms of the answer; outcomes: ${!copy_seen[*]}"

verdict
