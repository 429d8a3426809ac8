#!/usr/bin/env bash
# velkin on two RandR monitors side by side (an X server of its own, openbox): a place on the
# right one comes back there; with the right one removed, as when it is unplugged, the window
# comes up whole on the left one and that place is written back.
set -euo pipefail
velkin=$1
for tool in Xvfb openbox xrandr xdotool xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done
. "$(dirname "$0")/velkin_window.sh"
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
# shellcheck source=../../support/xserver.sh
source "$(dirname "$0")/../../support/xserver.sh"
cleanup() {
  stop_all
  stop_x_servers
  rm -rf "$work"
}
trap cleanup EXIT
passed=0 failed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

start_x_server "$work/x" 2560x1024x24
export DISPLAY=$x_display
# The server's one output on the left monitor, a second monitor beside it.
xrandr --setmonitor left 1280/338x1024/270+0+0 screen >/dev/null
xrandr --setmonitor right 1280/338x1024/270+1280+0 none >/dev/null
start_window_manager "$work/x" openbox --sm-disable

# A place on the right monitor: as stored.
new_app "$work/app"
stored_place "$work/app" "21000,1500,4935,4935"
start_in "$work/app"
if wid=$(window_of "$work/app"); then
  place=$(wait_place "$wid" '^21000,1500,') || true
  stop_in "$work/app"
  [[ "$place" == 21000,1500,4935,4935 && "$(line_of "$work/app" 3)" == "$place" ]] &&
    ok "on the right monitor: shown and written as stored" ||
    fail "on the right monitor: shown at $place, written $(line_of "$work/app" 3)"
else
  fail "no window"
  stop_in "$work/app"
fi

# The right monitor gone: the window whole on the left one, at its right edge.
xrandr --delmonitor right
stored_place "$work/app" "21000,1500,4935,4935"
start_in "$work/app"
if wid=$(window_of "$work/app"); then
  place=$(wait_place "$wid" '') || true
  stop_in "$work/app"
  [[ "$place" == 14265,1500,4935,4935 && "$(line_of "$work/app" 3)" == "$place" ]] &&
    ok "the right monitor removed: brought onto the left one and written so" ||
    fail "the right monitor removed: shown at $place, written $(line_of "$work/app" 3)"
else
  fail "no window"
  stop_in "$work/app"
fi

echo "$passed passed, $failed failed"
((failed == 0))
