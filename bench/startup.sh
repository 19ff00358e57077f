#!/bin/sh
# Start-up times of the program: --version, --check-screen-access and
# --list-windows from launch to exit, and a recording from launch to
# "Recording started" while a tone plays, median and p90 over RUNS launches
# of each, on a private 1920x1080 Xvfb with a PulseAudio null sink; then the
# recording again while the sink plays nothing, and while it is suspended.
# Usage: bench/startup.sh [BUILD_DIR [RUNS [PROGRAM]]]; PROGRAM defaults to
# BUILD_DIR/QuilloryCapture (give another build's program to compare).
set -eu
build=$(realpath "${1:-build}")
runs=${2:-50}
program=${3:-$build/QuilloryCapture}
cd "$(dirname "$0")/.."
cmake --build "$build" --target QuilloryCapture startup >/dev/null

work=$(mktemp -d /tmp/qc-startup-XXXXXX)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

number=$((200 + $$ % 300))
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
export DISPLAY=":$number"
Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids="$! $pids"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

PULSE_RUNTIME_PATH="$work" PULSE_STATE_PATH="$work" HOME="$work" \
  pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n --disallow-exit \
  --load="module-native-protocol-unix socket=$work/native" \
  --load="module-null-sink sink_name=rec_sink rate=48000 channels=2" >/dev/null 2>&1 &
pids="$! $pids"
export PULSE_SERVER="unix:$work/native"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
# A tone for as long as the benchmark runs.
ffmpeg -nostdin -hide_banner -loglevel error -re -f lavfi -i "sine=frequency=440:sample_rate=48000" \
  -ac 2 -f pulse -buffer_duration 20 -device rec_sink tone >/dev/null 2>&1 &
tone=$!
pids="$tone $pids"
sleep 1

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/startup" "$program" "$runs" "$work"
kill "$tone"
wait "$tone" 2>/dev/null || true
sleep 1
"$build/bench/startup" "$program" "$runs" "$work" "the sink playing nothing"
pactl suspend-sink rec_sink 1
"$build/bench/startup" "$program" "$runs" "$work" "the sink suspended"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
