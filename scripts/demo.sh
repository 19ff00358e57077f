#!/usr/bin/env bash
# Records about five seconds with QuilloryCapture and leaves the video, the
# JSON lines and the diagnostics in demo/. Without a DISPLAY it brings up its
# own virtual desktop (Xvfb, a window manager, a sound server with a null sink,
# a moving test picture and a tone) and takes it down again afterwards.
set -euo pipefail

program=$(realpath "${1:?usage: demo.sh path/to/QuilloryCapture}")
seconds=${DEMO_SECONDS:-5}
cd "$(dirname "$0")/.."
mkdir -p demo
stamp=$(date +%Y%m%d-%H%M%S)
video="demo/recording-$stamp.mp4"
events="demo/events-$stamp.jsonl"
log="demo/stderr-$stamp.log"

pids=()
runtime=""
cleanup() {
  # Newest first, so nothing outlives the server it talks to.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "$runtime" ] && rm -rf "$runtime"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  number=$((200 + $$ % 300))
  while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
  export DISPLAY=":$number"
  Xvfb "$DISPLAY" -screen 0 1280x720x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

  runtime=$(mktemp -d /tmp/qc-demo-XXXXXX)
  PULSE_RUNTIME_PATH="$runtime" PULSE_STATE_PATH="$runtime" HOME="$runtime" \
    pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n --disallow-exit \
    --load="module-native-protocol-unix socket=$runtime/native" \
    --load="module-null-sink sink_name=rec_sink rate=48000 channels=2" >/dev/null 2>&1 &
  pids+=($!)
  export PULSE_SERVER="unix:$runtime/native"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

  openbox >/dev/null 2>&1 &
  pids+=($!)
  SDL_VIDEODRIVER=x11 ffplay -loglevel quiet -f lavfi -i "testsrc2=size=800x450:rate=30" \
    -an -left 240 -top 120 -window_title "QuilloryCapture demo" >/dev/null 2>&1 &
  pids+=($!)
  ffmpeg -loglevel quiet -f lavfi -i "sine=frequency=440:sample_rate=48000" -ac 2 \
    -t $((seconds + 5)) "$runtime/tone.wav"
  paplay -d rec_sink "$runtime/tone.wav" 2>/dev/null &
  pids+=($!)
  sleep 1
  echo "Virtual desktop $DISPLAY with a moving test picture and a 440 Hz tone."
fi

echo "Recording $seconds s of $DISPLAY into $video ..."
# 30 fps: software HEVC keeps up with that on a small machine.
"$program" --output "$video" --fps 30 >"$events" 2>"$log" &
recorder=$!
sleep 1
# A few pointer moves and clicks, so the event stream has something to show.
for x in 300 500 700 900; do xdotool mousemove "$x" 360 2>/dev/null || true; sleep 0.3; done
xdotool click 1 2>/dev/null || true
sleep "$((seconds > 3 ? seconds - 2 : 1))"
kill -INT "$recorder"
status=0
wait "$recorder" || status=$?

echo
echo "QuilloryCapture exited with status $status."
echo "Video:       $video"
echo "JSON lines:  $events ($(wc -l <"$events") records)"
echo "Diagnostics: $log"
echo
ffprobe -v error -show_entries format=duration:stream=codec_name,codec_tag_string,width,height,sample_rate,channels \
  -of default=noprint_wrappers=1 "$video" || true
exit "$status"
