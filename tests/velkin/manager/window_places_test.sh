#!/usr/bin/env bash
# The real velkin's window comes up whole and in reach under openbox, whatever init.ini holds: a
# huge size gives a window no larger than the screen that SIGTERM closes; a 2 GiB init.ini is not
# read whole; a place far off the screen comes back on it, and a move the user makes then sticks.
# (The default start at scale factors and under load: the place tests.)
set -euo pipefail
velkin=$1
if [[ -z "${WM_DISPLAY_OPENBOX:-}" ]]; then
  echo "no window manager (WM_DISPLAY_OPENBOX unset)"
  exit 77
fi
. "$(dirname "$0")/velkin_window.sh"
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
cleanup() {
  stop_all
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../../support/verdicts.sh
source "$(dirname "$0")/../../support/verdicts.sh"

export DISPLAY=$WM_DISPLAY_OPENBOX
read -r screen_w screen_h <<<"$(xdpyinfo | awk '/dimensions:/ {sub("x", " ", $2); print $2}')"
within_screen() { # x,y,w,h in twips
  local x y w h
  IFS=, read -r x y w h <<<"$1"
  [[ "$1" =~ ^-?[0-9]+,-?[0-9]+,[0-9]+,[0-9]+$ ]] && ((x >= 0 && y >= 0 &&
    x + w <= screen_w * 15 && y + h <= screen_h * 15 && w > 0 && h > 0))
}

# -- A size no screen can hold: bounded, cheap, and SIGTERM acted on.
new_app "$work/huge"
stored_place "$work/huge" "0,0,1e308,1e308"
start_in "$work/huge"
if wid=$(window_of "$work/huge"); then
  place=$(wait_place "$wid" '') || true
  rss=$(rss_of "$work/huge")
  within_screen "$place" && ok "1e308: the window is $place, within the screen" ||
    fail "1e308: the window is $place"
  # The giant window took gigabytes; a sanitized build takes more than a plain one.
  ((rss < 400 * 1024)) && ok "1e308: $((rss / 1024)) MiB" || fail "1e308: $((rss / 1024)) MiB"
  if term_and_wait "$work/huge" 20; then
    ok "1e308: closed by SIGTERM"
    line=$(line_of "$work/huge" 3)
    within_screen "$line" && ok "1e308: line 3 written back as $line" ||
      fail "1e308: line 3 written back as $line"
  else
    fail "1e308: SIGTERM not acted on"
  fi
else
  fail "1e308: no window"
fi
stop_in "$work/huge"

# -- A 2 GiB init.ini (sparse): never read whole; the window shows, every setting its default.
new_app "$work/sparse"
truncate -s 2G "$work/sparse/init.ini"
start_in "$work/sparse"
if wid=$(window_of "$work/sparse"); then
  rss=$(rss_of "$work/sparse")
  ((rss < 400 * 1024)) && ok "2 GiB init.ini: shown at $((rss / 1024)) MiB" ||
    fail "2 GiB init.ini: $((rss / 1024)) MiB"
  stop_in "$work/sparse"
  [[ "$(line_of "$work/sparse" 3)" == 0,0,4935,4935 ]] && ok "2 GiB init.ini: defaults written" ||
    fail "2 GiB init.ini: line 3 $(line_of "$work/sparse" 3)"
else
  fail "2 GiB init.ini: no window"
  stop_in "$work/sparse"
fi

# -- A place far off the screen comes back on it whole; moved by the user a second after, it
# stays where it was put and that place is written.
new_app "$work/far"
stored_place "$work/far" "99999999999,99999999999,4935,4935"
start_in "$work/far"
if wid=$(window_of "$work/far"); then
  place=$(wait_place "$wid" '') || true
  within_screen "$place" && ok "far off: brought on the screen at $place" ||
    fail "far off: at $place"
  sleep 1
  wmctrl -i -r "$wid" -e 1,300,200,-1,-1
  place=$(wait_place "$wid" '^4500,3000,') || true
  sleep 3
  after=$(outer_place "$wid") || after=""
  [[ "$after" == 4500,3000,* && "$after" == "$place" ]] && ok "far off: the user's move stuck" ||
    fail "far off: moved to '$place', 3 s later '$after'"
  stop_in "$work/far"
  [[ "$(line_of "$work/far" 3)" == "$after" ]] && ok "far off: the move written back" ||
    fail "far off: line 3 $(line_of "$work/far" 3), window at $after"
else
  fail "far off: no window"
  stop_in "$work/far"
fi

verdict
