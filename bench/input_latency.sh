#!/bin/sh
# Latency from an XTEST click to the recorder's "mousedown" line on stdout,
# median and p99 over 1,000 events. Records the display in $DISPLAY, or a
# private virtual one when none is set. The recorder's stdout is a pipe, or a
# socket pair as Node.js parents give.
# Usage: bench/input_latency.sh [BUILD_DIR] [EVENTS] [pipe|socket]
set -eu
build=${1:-build}
events=${2:-1000}
kind=${3:-pipe}
cmake --build "$build" --target QuilloryCapture input_latency >/dev/null
if [ -z "${DISPLAY:-}" ]; then
  number=$((200 + $$ % 300))
  Xvfb ":$number" -screen 0 1280x720x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  server=$!
  trap 'kill $server' EXIT
  export DISPLAY=":$number"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
"$build/bench/input_latency" "$build/QuilloryCapture" "$events" "$kind"
