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
# shellcheck source=../../support/verdicts.sh
source "$(dirname "$0")/../../support/verdicts.sh"

start_x_server "$work/x" 2560x1024x24
export DISPLAY=$x_display
# The server's one output on the left monitor, a second monitor beside it.
xrandr --setmonitor left 1280/338x1024/270+0+0 screen >/dev/null
xrandr --setmonitor right 1280/338x1024/270+1280+0 none >/dev/null
start_window_manager "$work/x" openbox --sm-disable

# velkin started at a stored place: the place it is shown at, waited for until it matches the
# pattern, and the one it writes back must both be `want`.
expect_place() { # stored, pattern, want, what
  stored_place "$work/app" "$1"
  start_in "$work/app"
  if wid=$(window_of "$work/app"); then
    place=$(wait_place "$wid" "$2") || true
    stop_in "$work/app"
    [[ "$place" == "$3" && "$(line_of "$work/app" 3)" == "$place" ]] && ok "$4" ||
      fail "$4: shown at $place, written $(line_of "$work/app" 3)"
  else
    fail "$4: no window"
    stop_in "$work/app"
  fi
}

new_app "$work/app"
expect_place 21000,1500,4935,4935 '^21000,1500,' 21000,1500,4935,4935 \
  "on the right monitor: shown and written as stored"
# The right monitor gone: the window whole on the left one, at its right edge.
xrandr --delmonitor right
expect_place 21000,1500,4935,4935 '' 14265,1500,4935,4935 \
  "the right monitor removed: brought onto the left one and written so"

verdict
