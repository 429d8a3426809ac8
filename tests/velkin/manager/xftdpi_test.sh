#!/usr/bin/env bash
# The default start's place test at the Xft.dpi desktops set for high-DPI screens (144, 192),
# on an X server and openbox of its own, its resources set as a desktop session sets them.
set -euo pipefail
tests=$1
for tool in Xvfb openbox xrdb xprop; do
  command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done
work=$(mktemp -d)
server="" manager=""
cleanup() {
  [[ -n "$manager" ]] && kill "$manager" 2>/dev/null
  [[ -n "$server" ]] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
export DISPLAY=:$(head -1 "$work/display")
mkdir -p "$work/home"
HOME=$work/home openbox --sm-disable >"$work/openbox.log" 2>&1 &
manager=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
status=0
for dpi in 144 192; do
  echo "Xft.dpi: $dpi" | xrdb -merge
  echo "== Xft.dpi $dpi"
  WM= WM_DISPLAY=$DISPLAY "$tests" --gtest_filter='*TheDefaultPlaceHoldsAtThisScaleAndLoad' ||
    status=1
done
exit $status
