#!/usr/bin/env bash
# Runs GUI test programs on a real X server (Xvfb) with a window manager (openbox),
# as a desktop user would see the windows: placed, framed, activated by the window
# manager rather than by the offscreen platform. Usage: run_under_window_manager.sh TEST...
set -euo pipefail
for display_number in $(seq 90 140); do
  [ -e "/tmp/.X${display_number}-lock" ] || [ -e "/tmp/.X11-unix/X${display_number}" ] || break
done
export DISPLAY=":${display_number}"
Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${display_number}" ] && break
  sleep 0.05
done
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
status=0
for test in "$@"; do
  "$test" || status=1
done
exit $status
