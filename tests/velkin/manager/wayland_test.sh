#!/usr/bin/env bash
# velkin as a native Wayland client (weston's headless back end): the platform tells no window
# position, so the stored place is kept and written back unchanged, run after run, and the next
# X11 session opens where the user left it.
set -euo pipefail
velkin=$1
plugins=$(ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so 2>/dev/null | head -1) || true
if ! command -v weston >/dev/null || [[ -z "$plugins" ]]; then
  echo "no weston or no Qt Wayland platform (weston, qt6-wayland)"
  exit 77
fi
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
compositor="" pid=""
cleanup() {
  [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null
  [[ -n "$compositor" ]] && kill "$compositor" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../../support/verdicts.sh
source "$(dirname "$0")/../../support/verdicts.sh"

weston --backend=headless-backend.so --socket=velkin-test --width=1280 --height=1024 \
  --idle-time=0 >"$work/weston.log" 2>&1 &
compositor=$!
for _ in $(seq 100); do
  [[ -S "$XDG_RUNTIME_DIR/velkin-test" ]] && break
  sleep 0.1
done
[[ -S "$XDG_RUNTIME_DIR/velkin-test" ]] || { cat "$work/weston.log"; echo "weston did not start"; exit 1; }

mkdir "$work/app"
cp "$velkin" "$work/app/velkin"
printf '"*.mid"\r\n"*.txt"\r\n3000,750,5430,7830\r\n' >"$work/app/init.ini"
for run in 1 2; do
  # The protocol on stderr: the window is up once its surface is configured and drawn.
  WAYLAND_DISPLAY=velkin-test QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
    "$work/app/velkin" 2>"$work/client.log" &
  pid=$!
  shown=""
  for _ in $(seq 300); do
    grep -q 'ack_configure' "$work/client.log" && grep -qE 'wl_surface[@#][0-9]*\.attach' "$work/client.log" &&
      { shown=1; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null && fail "run $run: SIGTERM not acted on"
  wait "$pid" 2>/dev/null || true
  pid=""
  line=$(sed -n 3p "$work/app/init.ini" | tr -d '\r')
  if [[ -n "$shown" && "$line" == 3000,750,5430,7830 ]]; then
    ok "run $run: the window shown, line 3 kept as $line"
  else
    fail "run $run: shown '${shown:-no}', line 3 $line"
  fi
done

verdict
