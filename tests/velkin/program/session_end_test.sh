#!/usr/bin/env bash
# However a run ends, what was typed is kept: velkin on an X server of its own (Xvfb with
# openbox) whose server is killed after typing, velkin itself killed with SIGKILL, init.ini and
# temp.tmp write-protected for an ordinary user, a temp.tmp at and over the text box's limit,
# and both programs with stderr on a pipe whose reader has gone and no sound server.
#   session_end_test.sh VELKIN QUORVEL
set -uo pipefail
velkin=$1
quorvel=$2
for tool in Xvfb openbox xdotool xprop setpriv python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is needed"; exit 1; }
done
work=$(mktemp -d)
chmod 755 "$work"
pid=""
# shellcheck source=../../support/xserver.sh
source "$(dirname "$0")/../../support/xserver.sh"
clean_up_at_exit
# shellcheck source=../../support/verdicts.sh
source "$(dirname "$0")/../../support/verdicts.sh"
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# No sound server, no session bus: nothing of the shared test servers is touched.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/no-pulse DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/no-bus
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# A private X server (killed by some cases) with openbox on it.
start_x() {
  start_x_with_window_manager "$work/x" openbox --sm-disable ||
    { echo "FAIL: no X server with a window manager"; exit 1; }
  export DISPLAY=$x_display
}

# An application directory: velkin, init.ini with text auto-save on, the text box filling the
# window (layout 3, no player) and Infi the first toolbar button (1 to 9 hidden), temp.tmp.
make_app() {
  local app=$1
  mkdir -p "$app"
  cp "$velkin" "$app/velkin"
  {
    printf '"*.mid"\r\n"*.txt"\r\n0,0,4935,4935\r\n""\r\n""\r\n""\r\n"%s"\r\n1,0,4\r\n1,0,3\r\n' "$app"
    for i in $(seq 16); do if ((i < 10)); then printf '#FALSE#\r\n'; else printf '#TRUE#\r\n'; fi; done
    printf '#TRUE#,#TRUE#,#TRUE#\r\n'
  } >"$app/init.ini"
  printf 'old text\r\n' >"$app/temp.tmp"
}

# Starts velkin of $1 (with a runner before it, such as setpriv) and waits for its window.
window=""
start_velkin() {
  local app=$1
  shift
  "$@" "$app/velkin" >/dev/null 2>"$work/stderr" &
  pid=$! window=""
  # xdotool gives up with BadWindow when a window it lists goes before it looks at it (the
  # frame probe goes as the window is shown): asked again until the deadline.
  local deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
    window=$(timeout 60 xdotool search --all --sync --onlyvisible --pid "$pid" --name '^Velkin' \
      2>/dev/null | head -1)
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || { fail "velkin's window did not show: $(cat "$work/stderr")"; return 1; }
}

# Types into the text box (below its last line: at the end of the text) and clicks Infi; then
# waits until velkin has read it all.
type_and_repeat() {
  xdotool mousemove --window "$window" --sync 150 200 click 1
  xdotool type --delay 10 "$1"
  xdotool mousemove --window "$window" --sync 10 32 click 1
  ping_window "$window" || fail "velkin did not answer a ping"
}

# A _NET_WM_PING round trip to velkin's window: once answered, velkin has read every event
# sent to it before, the typing included. Up to 30 s.
ping_window() {
  python3 - "$1" <<'PY'
import ctypes, ctypes.util, select, sys, time
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
dpy = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(dpy)
window = int(sys.argv[1])
protocols = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
ping = x.XInternAtom(dpy, b"_NET_WM_PING", 0)
x.XSelectInput(dpy, root, (1 << 19) | (1 << 17))
ev = Event()
ev.xclient.type, ev.xclient.window, ev.xclient.message_type, ev.xclient.format = 33, window, protocols, 32
ev.xclient.l[0], ev.xclient.l[1], ev.xclient.l[2] = ping, 4711, window
x.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev))
x.XFlush(dpy)
end = time.monotonic() + 30
while time.monotonic() < end:
    while x.XPending(dpy):
        x.XNextEvent(dpy, ctypes.byref(ev))
        if ev.type == 33 and ev.xclient.l[0] == ping and ev.xclient.l[1] == 4711:
            sys.exit(0)
    select.select([x.XConnectionNumber(dpy)], [], [], 0.1)
sys.exit(1)
PY
}

# Waits up to 30 s for the process to end; gives its status.
wait_end() {
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; wait "$pid" 2>/dev/null; pid=""; return 124; }
  wait "$pid"
  local status=$?
  pid=""
  return $status
}
repeat_item() { sed -n 8p "$1/init.ini" | cut -d, -f1; }
temps_left() { find "$1" -maxdepth 1 -name '.*.saving-*' | wc -l; }

# ---- the X server killed after typing: 3 s after, and at once once velkin read it -----------
for delay in 3 0; do
  app=$work/xkill$delay
  make_app "$app"
  start_x
  if start_velkin "$app"; then
    type_and_repeat "typed-xkill-text"
    sleep "$delay"
    kill -9 "$x_server_pid"
    { wait "$x_server_pid"; } 2>/dev/null
    x_server_pids=()
    wait_end
    status=$?
    stop_x_servers
    # Qt ends the process with status 1 when its display goes; a checking build's report
    # would give another.
    if ((status != 1)); then
      fail "X killed ${delay} s after typing: velkin ended with $status: $(tail -30 "$work/stderr")"
    elif [[ "$(cat "$app/temp.tmp")" != $'old text\r\ntyped-xkill-text\r' ]]; then
      fail "X killed ${delay} s after typing (status $status): temp.tmp holds $(cat -A "$app/temp.tmp")"
    elif [[ "$(repeat_item "$app")" != 0 ]]; then
      fail "X killed ${delay} s after typing: init.ini line 8 is $(sed -n 8p "$app/init.ini")"
    elif [[ $(grep -c $'\r$' "$app/init.ini") != 26 || $(temps_left "$app") != 0 ]]; then
      fail "X killed ${delay} s after typing: init.ini not whole, or temporaries left"
    else
      ok "X killed ${delay} s after typing (velkin ended with $status): temp.tmp holds the text, init.ini repeat off"
    fi
  fi
  stop_x_servers
done

# ---- SIGKILL shortly after typing ---------------------------------------------------------
app=$work/sigkill
make_app "$app"
start_x
if start_velkin "$app"; then
  type_and_repeat "typed-sigkill-text"
  typed=$(now_ms)
  sleep 3
  # On a loaded machine the saving may come later: wait for it (it is due within 2 s of the
  # last key velkin read), and tell when it came.
  for _ in $(seq 200); do
    grep -q typed-sigkill-text "$app/temp.tmp" && break
    sleep 0.1
  done
  saved=$(($(now_ms) - typed))
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  pid=""
  if [[ "$(cat "$app/temp.tmp")" == $'old text\r\ntyped-sigkill-text\r' && "$(repeat_item "$app")" == 0 ]]; then
    ok "SIGKILL ${saved} ms after typing: temp.tmp holds the text, init.ini repeat off"
  else
    fail "SIGKILL ${saved} ms after typing: temp.tmp $(cat -A "$app/temp.tmp"), line 8 $(sed -n 8p "$app/init.ini")"
  fi
fi
stop_x_servers

# ---- write-protected files of an ordinary user ----------------------------------------------
app=$work/readonly
make_app "$app"
cp "$app/init.ini" "$work/init.before"
cp "$app/temp.tmp" "$work/temp.before"
runner=()
if [[ $(id -u) == 0 ]]; then
  chown -R nobody:nogroup "$app"
  runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$app")
fi
chmod 444 "$app/init.ini" "$app/temp.tmp"
start_x
if start_velkin "$app" "${runner[@]}"; then
  type_and_repeat "typed-readonly-text"
  sleep 3 # past a save while running
  kill -TERM "$pid"
  wait_end
  status=$?
  said=$(cat "$work/stderr")
  if ! cmp -s "$app/init.ini" "$work/init.before" || ! cmp -s "$app/temp.tmp" "$work/temp.before"; then
    fail "a write-protected file was replaced"
  elif [[ "$(stat -c %a "$app/init.ini") $(stat -c %a "$app/temp.tmp")" != "444 444" ]]; then
    fail "modes changed: $(stat -c %a "$app/init.ini") $(stat -c %a "$app/temp.tmp")"
  elif [[ "$said" != *"ファイルを書き込めませんでした: $app/init.ini"* ||
    "$said" != *"ファイルを書き込めませんでした: $app/temp.tmp"* ]]; then
    fail "the failure was not said on stderr: $said"
  elif ((status != 0)) || [[ $(temps_left "$app") != 0 ]]; then
    fail "velkin ended with $status, or temporaries left"
  else
    ok "mode 444 as $(stat -c %U "$app/init.ini"): both files kept byte for byte, the failure named at SIGTERM"
  fi
fi
stop_x_servers

# ---- temp.tmp at and over the text box's limit (8 Mi characters) ----------------------------
limit=$((8 * 1024 * 1024))
# Lines of 64 bytes, then padding, to exactly n bytes (ASCII: as many characters).
ascii_text() {
  local n=$1
  python3 -c "
import sys
n = int(sys.argv[1])
line = b'x' * 62 + b'\r\n'
body = line * ((n - 2) // 64)
sys.stdout.buffer.write(body + b'y' * (n - 2 - len(body)) + b'\r\n')" "$n"
}
# 42 MiB of code page 932 text.
ascii_text "$limit" >"$work/at-limit.txt"
ascii_text $((limit + 1)) >"$work/over-limit.txt"
python3 -c "
import sys
line = '第{}行 日本語のテキスト、半角ｶﾅ and ASCII\r\n'
out, size, i = [], 0, 0
while size < 42 * 1048576:
    b = line.format(i).encode('cp932'); out.append(b); size += len(b); i += 1
sys.stdout.buffer.write(b''.join(out))" >"$work/42mib.txt"
start_x
for name in at-limit over-limit 42mib; do
  app=$work/$name
  make_app "$app"
  cp "$work/$name.txt" "$app/temp.tmp"
  inode=$(stat -c %i "$app/temp.tmp")
  t0=$(now_ms)
  start_velkin "$app" || continue
  shown=$(($(now_ms) - t0))
  kill -TERM "$pid"
  wait_end
  status=$?
  replaced=no
  [[ "$(stat -c %i "$app/temp.tmp")" != "$inode" ]] && replaced=yes
  size=$(stat -c %s "$app/temp.tmp")
  if ! cmp -s "$app/temp.tmp" "$work/$name.txt"; then
    fail "$name: temp.tmp changed ($size bytes)"
  elif [[ "$name" == at-limit && $replaced != yes ]]; then
    fail "$name: the largest text accepted was not loaded and saved again"
  elif [[ "$name" != at-limit && $replaced != no ]]; then
    fail "$name: a temp.tmp over the limit was written over"
  elif ((status != 0)); then
    fail "$name: velkin ended with $status"
  else
    ok "temp.tmp $name ($size bytes): window after ~${shown} ms, file kept (rewritten: $replaced)"
  fi
done
stop_x_servers

# ---- stderr a pipe whose reader has gone, no sound server -----------------------------------
# The runner closes the pipe's reading end and restores SIGPIPE's default (python ignores it,
# and an ignored signal stays ignored across exec). QT_DEBUG_PLUGINS makes both write at once.
closed_pipe() {
  exec python3 -c '
import os, signal, sys
r, w = os.pipe()
os.close(r)
os.dup2(w, 2)
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$@"
}
start_x
app=$work/pipe
make_app "$app"
for program in "$quorvel" "$app/velkin"; do
  (QT_DEBUG_PLUGINS=1 closed_pipe "$program" >/dev/null) &
  pid=$!
  alive=yes
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || { alive=no; break; }
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null
  wait_end
  status=$?
  if [[ $alive == yes && $status == 0 ]]; then
    ok "${program##*/} with stderr on a closed pipe and no sound server: alive after 10 s, closed normally"
  else
    fail "${program##*/} with stderr on a closed pipe: alive $alive, status $status"
  fi
done
stop_x_servers

verdict
