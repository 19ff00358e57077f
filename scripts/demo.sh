#!/usr/bin/env bash
# Records about five seconds with QuilloryCapture and leaves the video, the
# JSON lines, the diagnostics and an overview picture in demo/. Without a DISPLAY it brings up its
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
# The wall-clock time of the first frame relates the records to the video.
for _ in $(seq 1500); do grep -q '^Recording started' "$log" && break; sleep 0.02; done
started_ms=$(date +%s%3N)
sleep 0.5
# A loop of pointer moves with a click on either side, then a few keys and a
# last stroke, so the event stream and the overview have something to show.
# One xdotool run keeps the loop's timing. The keys are ones the test
# picture's player does not act on.
loop=$(awk 'BEGIN {
  for (s = 0; s <= 24; s++) {
    a = s * 3.14159265 / 12
    printf "mousemove %d %d sleep 0.04 ", 640 + 300 * cos(a), 360 + 170 * sin(a)
    if (s == 6) printf "click 1 "
    if (s == 18) printf "click 3 "
  }
}')
# shellcheck disable=SC2086 # the loop is a list of xdotool words
xdotool $loop 2>/dev/null || true
for key in h i Return ctrl+z BackSpace shift+Tab F1; do
  xdotool key "$key" 2>/dev/null || true
  sleep 0.1
done
xdotool mousemove 900 600 sleep 0.1 mousemove 700 600 sleep 0.1 mousemove 500 600 \
  sleep 0.1 mousemove 300 600 2>/dev/null || true
sleep "$((seconds > 4 ? seconds - 3 : 1))"
kill -INT "$recorder"
status=0
wait "$recorder" || status=$?

overview=demo/overview.png
/usr/bin/python3 scripts/draw_overview.py "$video" "$events" "$started_ms" "$overview" ||
  overview="(not drawn)"

echo
echo "QuilloryCapture exited with status $status."
echo "Video:       $video"
if /usr/bin/python3 scripts/validate_records.py <"$events" >"$events.faults"; then
  rm -f "$events.faults"
  conformity="each as docs/*.schema.json describes it"
else
  conformity="faults against docs/*.schema.json in $events.faults"
fi
echo "JSON lines:  $events ($(wc -l <"$events") records, $conformity)"
echo "Diagnostics: $log"
echo "Overview:    $overview"
echo
ffprobe -v error -show_entries format=duration:stream=codec_name,codec_tag_string,width,height,sample_rate,channels \
  -of default=noprint_wrappers=1 "$video" || true
exit "$status"
