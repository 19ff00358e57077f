#!/usr/bin/env bash
# Click to stdout line while the recorder encodes a busy 1920x1080 screen, by
# two clients on one private desktop, one after the other: an independent one
# (bench/xdotool_clicks.py: a separate `xdotool click` per click, timed from
# the call and from the X server's time of the press) and the project's own
# (bench/input_latency: XTEST presses on one connection, timed from the
# press). The load is printed before each, since the tail follows it.
# The recorder records at its default frame rate.
# Usage: bench/click_latency.sh [BUILD_DIR] [CLICKS]
set -euo pipefail
build=$(realpath "${1:-build}")
clicks=${2:-500}
cd "$(dirname "$0")/.."
cmake --build "$build" --target QuilloryCapture busy_screen input_latency >/dev/null

number=$((200 + $$ % 300))
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
export DISPLAY=":$number"
Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
server=$!
screen=
trap 'kill $screen $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"$build/bench/busy_screen" 60 &
screen=$!
sleep 1

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "machine: $(nproc) cores; a busy 1920x1080 screen recorded"
echo "load $(load)"
python3 bench/xdotool_clicks.py "$build/QuilloryCapture" "$clicks"
echo "load $(load)"
printf 'clicks by input_latency (XTEST, one connection), from the press:\n  '
"$build/bench/input_latency" "$build/QuilloryCapture" "$clicks" pipe
echo "load $(load)"
