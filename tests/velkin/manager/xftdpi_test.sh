#!/usr/bin/env bash
# The default start's place test at the Xft.dpi desktops set for high-DPI screens (144, 192),
# on an X server and openbox of its own, its resources set as a desktop session sets them.
set -euo pipefail
tests=$1
for tool in Xvfb openbox xrdb xprop; do
  command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done
work=$(mktemp -d)
# shellcheck source=../../support/xserver.sh
source "$(dirname "$0")/../../support/xserver.sh"
cleanup() {
  stop_x_servers
  rm -rf "$work"
}
trap cleanup EXIT
start_x_with_window_manager "$work/x" openbox --sm-disable
export DISPLAY=$x_display
status=0
for dpi in 144 192; do
  echo "Xft.dpi: $dpi" | xrdb -merge
  echo "== Xft.dpi $dpi"
  WM= WM_DISPLAY=$DISPLAY "$tests" --gtest_filter='*TheDefaultPlaceHoldsAtThisScaleAndLoad' ||
    status=1
done
exit $status
