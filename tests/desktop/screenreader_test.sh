#!/usr/bin/env bash
# Both programs as a screen reader reads them: AT-SPI on a private session bus and X server,
# Qt's accessibility switched on. Each window is a frame, and no button, check box, slider or
# list is without a name (tests/desktop/screenreader.py).
set -euo pipefail
velkin=$1 quorvel=$2 make_disc_image=$3
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
[[ -x "$py" ]] || py=$(command -v python3)
for tool in Xvfb dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
"$py" -c 'import pyatspi' 2>/dev/null || { echo "missing python3-pyatspi"; exit 1; }

dir=$(mktemp -d)
bus_pid="" velkin_pid="" quorvel_pid=""
# shellcheck source=../support/xserver.sh
source "$here/../support/xserver.sh"
cleanup() {
  for p in $velkin_pid $quorvel_pid $bus_pid; do kill "$p" 2>/dev/null || true; done
  stop_x_servers
  rm -rf "$dir"
}
trap cleanup EXIT

start_x_server "$dir/x"
export DISPLAY=$x_display QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset WAYLAND_DISPLAY
# shellcheck source=../support/private_servers.sh
source "$here/../support/private_servers.sh"
export XDG_RUNTIME_DIR=$dir/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
start_private_bus "$dir"

failed=0
mkdir "$dir/app"
cp "$velkin" "$dir/app/velkin"
"$dir/app/velkin" >"$dir/velkin.log" 2>&1 &
velkin_pid=$!
"$py" "$here/screenreader.py" velkin \
  "push button=Path1" "push button=Search" "push button=Explorer" "check box=Repeat" \
  "push button=Play / Pause" "push button=Stop" "slider=再生位置" "list=ファイル" \
  "list=フォルダー" "text=テキスト" "menu item=Menu" || failed=1
kill "$velkin_pid"
wait "$velkin_pid" 2>/dev/null || true
velkin_pid=""

"$make_disc_image" "$dir/discs" demo 185 243 62 >/dev/null
QUORVEL_DRIVES=$dir/discs/demo.cue "$quorvel" >"$dir/quorvel.log" 2>&1 &
quorvel_pid=$!
"$py" "$here/screenreader.py" quorvel \
  "push button=Reload" "check box=TrackList" "check box=Random" "push button=前のトラック" \
  "push button=次のトラック" "push button=再生" "push button=一時停止" "push button=停止" || failed=1
kill "$quorvel_pid"
wait "$quorvel_pid" 2>/dev/null || true
quorvel_pid=""
exit "$failed"
