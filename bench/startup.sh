#!/bin/sh
# Start-up times of the program: --version, --check-screen-access and
# --list-windows from launch to exit, and a recording from launch to
# "Recording started", median and p90 over RUNS launches of each, on a private
# 1920x1080 Xvfb with a PulseAudio null sink. The recording is timed with the
# sink in each of these states: a tone from a player on PulseAudio's default
# buffer (paplay), from a player on a 20 ms buffer, nothing playing, the sink
# suspended, paplay's tone while two busy loops keep both cores busy, and
# paplay's tone into PipeWire's PulseAudio server; where a tone plays, each
# recording runs on for 2.5 s and the report says where the tone starts in
# its audio track.
# Usage: bench/startup.sh [BUILD_DIR [RUNS [PROGRAM...]]]; PROGRAM defaults to
# BUILD_DIR/QuilloryCapture; several programs (builds to compare) are launched
# in turn. Run it as `chrt -f 10 bench/startup.sh ...` to keep other work on
# the machine from deciding the figures; the busy loops run at normal priority.
set -eu
build=$(realpath "${1:-build}")
[ $# -gt 0 ] && shift
runs=${1:-50}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- "$build/QuilloryCapture"
programs=""
for program; do programs="$programs$(realpath "$program"):"; done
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

# Runs a command in the background until the benchmark ends; $last is its pid.
background() {
  "$@" >/dev/null 2>&1 &
  last=$!
  pids="$last $pids"
}
stop() {
  kill "$@" 2>/dev/null || true
  for pid; do wait "$pid" 2>/dev/null || true; done
}
until_true() {
  for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "gave up waiting for: $*" >&2
  return 1
}

number=$((200 + $$ % 300))
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
export DISPLAY=":$number"
background Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp -noreset
until_true xdpyinfo

background env PULSE_RUNTIME_PATH="$work" PULSE_STATE_PATH="$work" HOME="$work" \
  pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n --disallow-exit \
  --load="module-native-protocol-unix socket=$work/native" \
  --load="module-null-sink sink_name=rec_sink rate=48000 channels=2"
export PULSE_SERVER="unix:$work/native"
until_true pactl info

tone="$work/tone.wav"
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=600" \
  -ac 1 "$tone"
# A player with PulseAudio's default buffer, its buffer full before the launches.
paplay_tone() {
  background paplay -d rec_sink "$tone"
  player=$last
  sleep 3
}
bench() { "$build/bench/startup" "$programs" "$runs" "$work" "$@"; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
background ffmpeg -nostdin -re -f lavfi -i "sine=frequency=440:sample_rate=48000" \
  -ac 2 -f pulse -buffer_duration 20 -device rec_sink tone
player=$last
sleep 1
bench
bench "a 20 ms player" tone
stop "$player"

paplay_tone
bench "paplay (default buffer)" tone
background chrt -o 0 sh -c 'while :; do :; done'
busy="$last"
background chrt -o 0 sh -c 'while :; do :; done'
busy="$busy $last"
sleep 1
echo "load with two busy loops: $(cut -d' ' -f1-3 /proc/loadavg)"
bench "paplay, two busy loops" tone
# shellcheck disable=SC2086
stop $busy
stop "$player"

sleep 1
bench "the sink playing nothing"
pactl suspend-sink rec_sink 1
bench "the sink suspended"

# PipeWire with its session manager and PulseAudio server, on a bus of their own.
pipewire="$work/pipewire"
mkdir -m 700 "$pipewire"
cat >"$pipewire/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=$pipewire/bus</listen>
<policy context="default"><allow user="*"/><allow own="*"/>
<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/></policy></busconfig>
EOF
export XDG_RUNTIME_DIR="$pipewire" PIPEWIRE_RUNTIME_DIR="$pipewire" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$pipewire/bus"
background env HOME="$pipewire" dbus-daemon --nofork --config-file="$pipewire/bus.conf"
until_true test -S "$pipewire/bus"
background env HOME="$pipewire" pipewire
until_true test -S "$pipewire/pipewire-0"
background env HOME="$pipewire" wireplumber
background env HOME="$pipewire" pipewire-pulse
export PULSE_SERVER="unix:$pipewire/pulse/native"
until_true pactl info
pactl load-module module-null-sink sink_name=rec_sink rate=48000 channels=2 >/dev/null
until_true sh -c '[ "$(pactl get-default-sink)" = rec_sink ]'
paplay_tone
bench "paplay into PipeWire's pulse server" tone
stop "$player"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
