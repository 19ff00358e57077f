#!/usr/bin/env bash
# QuilloryCapture side by side with `ffmpeg -f x11grab` + `-f pulse` using the
# same encoder settings (libx265 ultrafast, zerolatency, no B-frames, 20 Mb/s,
# yuv420p, hvc1, AAC 192 kb/s), in alternating pairs on one private desktop
# (Xvfb at the scenario's size, PulseAudio with a null sink). A busy screen is
# a full-screen picture scrolling at 60 Hz (bench/busy_screen.cpp); a still
# one is the same picture standing. Then the click-to-stdout latency while the
# recorder encodes a busy 1080p screen at its default 60 fps.
#
# Prints per run and as medians over the pairs: CPU per written frame, frames
# written, frames per second of video, distinct frames per second (busy
# screens), dropped frames, peak RSS, and the ours / x11grab ratios.
#
# Usage: bench/side_by_side.sh [--quick] [BUILD_DIR]
# The full run (8 scenarios, 2 pairs of 8 s, 1000 clicks) takes about 7.5
# minutes on a quiet 2-core machine, --quick (1 pair, 300 clicks) about half
# that; a loaded machine takes longer.
# Environment: SCENARIOS (default: still and busy, 720p and 1080p, 30 and
# 60 fps, e.g. "busy-1080p30 still-720p60"), PAIRS, RUN_SECONDS,
# LATENCY_EVENTS (0 skips the latency run).
set -euo pipefail

quick=false
if [ "${1:-}" = --quick ]; then
  quick=true
  shift
fi
build=$(realpath "${1:-build}")
all="still-720p30 busy-720p30 still-1080p30 busy-1080p30 still-720p60 busy-720p60 still-1080p60 busy-1080p60"
scenarios=${SCENARIOS:-$all}
if $quick; then
  pairs=${PAIRS:-1} run_seconds=${RUN_SECONDS:-8} latency_events=${LATENCY_EVENTS:-300}
else
  pairs=${PAIRS:-2} run_seconds=${RUN_SECONDS:-8} latency_events=${LATENCY_EVENTS:-1000}
fi
started=$(date +%s)

cd "$(dirname "$0")/.."
cmake --build "$build" --target QuilloryCapture busy_screen input_latency >/dev/null

work=$(mktemp -d /tmp/qc-side-by-side-XXXXXX)
desktop=()  # server, sound server, screen content: stopped newest first
stop_desktop() {
  for ((i = ${#desktop[@]} - 1; i >= 0; i--)); do kill "${desktop[i]}" 2>/dev/null || true; done
  for pid in "${desktop[@]}"; do wait "$pid" 2>/dev/null || true; done
  desktop=()
}
cleanup() {
  stop_desktop
  rm -rf "$work"
}
trap cleanup EXIT

# start_desktop WIDTHxHEIGHT still|busy
start_desktop() {
  local number=$((200 + $$ % 300))
  while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
  export DISPLAY=":$number"
  Xvfb "$DISPLAY" -screen 0 "${1}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
  desktop+=($!)
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  local runtime="$work/pulse-$number"
  mkdir -p "$runtime"
  PULSE_RUNTIME_PATH="$runtime" PULSE_STATE_PATH="$runtime" HOME="$runtime" \
    pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n --disallow-exit \
    --load="module-native-protocol-unix socket=$runtime/native" \
    --load="module-null-sink sink_name=rec_sink rate=48000 channels=2" >/dev/null 2>&1 &
  desktop+=($!)
  export PULSE_SERVER="unix:$runtime/native"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  if [ "$2" = busy ]; then "$build/bench/busy_screen" 60 & else "$build/bench/busy_screen" --still & fi
  desktop+=($!)
  sleep 1
}

# run RECORDER (ours|x11grab) SIZE FPS KIND OUT: records RUN_SECONDS and
# writes "cpu_seconds peak_rss_kib frames distinct dropped video_seconds" to OUT.
run() {
  local recorder=$1 size=$2 fps=$3 kind=$4 out=$5
  local video="$work/$recorder.mp4" log="$work/$recorder.log" usage="$work/$recorder.time"
  rm -f "$video"
  local command
  if [ "$recorder" = ours ]; then
    command=("$build/QuilloryCapture" --output "$video" --fps "$fps")
  else
    local keyint=$((2 * fps > 60 ? 2 * fps : 60))
    command=(ffmpeg -nostdin -hide_banner -loglevel error -stats
      -f x11grab -thread_queue_size 512 -framerate "$fps" -video_size "$size" -draw_mouse 0
      -i "$DISPLAY"
      -f pulse -thread_queue_size 512 -i rec_sink.monitor
      -c:v libx265 -preset ultrafast -tune zerolatency -bf 0 -g "$keyint" -b:v 20M
      -x265-params log-level=none -pix_fmt yuv420p -tag:v hvc1
      -c:a aac -b:a 192k -ar 48000 -ac 2 "$video")
  fi
  /usr/bin/time -f "%U %S %M" -o "$usage" "${command[@]}" >/dev/null 2>"$log" &
  local timer=$!
  # A loaded machine may take a while to start the recorder under time(1).
  local child=
  for _ in $(seq 100); do
    child=$(pgrep -P "$timer" || true)
    [ -n "$child" ] && break
    sleep 0.05
  done
  sleep "$run_seconds"
  [ -z "$child" ] || kill -INT "$child"
  wait "$timer" || true
  local cpu rss frames distinct dropped seconds
  read -r user system rss < <(tail -1 "$usage")
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
  # A recorder that wrote no playable video counts as 0 frames.
  frames=$(ffprobe -v error -select_streams v:0 -count_packets \
    -show_entries stream=nb_read_packets -of csv=p=0 "$video" 2>/dev/null || true)
  seconds=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 \
    "$video" 2>/dev/null || true)
  if [ "$recorder" = ours ]; then
    dropped=$(grep -o 'finalizing — .*dropped=[0-9]*' "$log" | grep -o 'dropped=[0-9]*' | cut -d= -f2 || true)
  else
    dropped=$(tr '\r' '\n' <"$log" | grep -o 'drop=[ ]*[0-9]*' | tail -1 | tr -dc 0-9 || true)
  fi
  distinct=-
  if [ "$kind" = busy ]; then
    # Consecutive decoded pictures that differ.
    distinct=$( (ffmpeg -v error -i "$video" -map 0:v -f framemd5 - 2>/dev/null || true) |
      awk -F, '!/^#/ { if ($6 != last) n++; last = $6 } END { print n + 0 }')
  fi
  cp "$log" "$work/last-$recorder.log"
  echo "$cpu $rss ${frames:-0} $distinct ${dropped:-0} ${seconds:-0}" >"$out"
}

median() {
  sort -g | awk '{ v[NR] = $1 }
    END { print NR == 0 ? "-" : (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
  "$(uname -r); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
columns='%-14s %-8s %9s %7s %6s %10s %7s %7s'
printf "$columns\n" scenario recorder cpu/frame frames fps distinct/s dropped rss
for scenario in $scenarios; do
  kind=${scenario%%-*}
  rest=${scenario#*-}
  height=${rest%%p*}
  fps=${rest#*p}
  case $height in
    720) size=1280x720 ;;
    1080) size=1920x1080 ;;
    *) echo "unknown scenario $scenario" >&2; exit 2 ;;
  esac
  start_desktop "$size" "$kind"
  for recorder in ours x11grab; do : >"$work/$recorder.all"; done
  for pair in $(seq "$pairs"); do
    for recorder in ours x11grab; do
      run "$recorder" "$size" "$fps" "$kind" "$work/$recorder.run"
      read -r cpu rss frames distinct dropped seconds <"$work/$recorder.run"
      per_frame=$(awk -v c="$cpu" -v f="$frames" 'BEGIN { if (f > 0) printf "%.1f", 1000 * c / f; else print "-" }')
      rate=$(awk -v f="$frames" -v s="$seconds" 'BEGIN { if (s > 0) printf "%.1f", f / s; else print "-" }')
      distinct_rate=-
      [ "$distinct" = - ] || distinct_rate=$(awk -v d="$distinct" -v s="$seconds" 'BEGIN { if (s > 0) printf "%.1f", d / s; else print "-" }')
      printf "$columns   (pair %s, load %s)\n" "$scenario" "$recorder" "${per_frame}ms" "$frames" \
        "$rate" "$distinct_rate" "$dropped" "$((rss / 1024))MiB" "$pair" "$(cut -d' ' -f1 /proc/loadavg)"
      echo "$per_frame $frames $rate $distinct_rate $dropped $((rss / 1024))" >>"$work/$recorder.all"
    done
  done
  for recorder in ours x11grab; do
    for column in 1 2 3 4 5 6; do
      cut -d' ' -f"$column" "$work/$recorder.all" | grep -v '^-$' | median >"$work/$recorder.m$column" || true
    done
  done
  m() { cat "$work/$1.m$2"; }
  for recorder in ours x11grab; do
    printf "$columns   (median of %s)\n" "$scenario" "$recorder" "$(m "$recorder" 1)ms" \
      "$(m "$recorder" 2)" "$(m "$recorder" 3)" "$(m "$recorder" 4)" "$(m "$recorder" 5)" \
      "$(m "$recorder" 6)MiB" "$pairs"
  done
  awk -v s="$scenario" -v c1="$(m ours 1)" -v c2="$(m x11grab 1)" -v f1="$(m ours 2)" \
    -v f2="$(m x11grab 2)" -v r1="$(m ours 6)" -v r2="$(m x11grab 6)" '
    function ratio(a, b) { return (a == "-" || b == "-" || b == 0) ? "-" : sprintf("%.2f", a / b) }
    BEGIN {
      printf "%-14s ratio ours/x11grab: cpu/frame %s  frames %s  peak RSS %s\n\n", s,
        ratio(c1, c2), ratio(f1, f2), ratio(r1, r2) }'
  stop_desktop
done

if [ "$latency_events" -gt 0 ]; then
  start_desktop 1920x1080 busy
  echo "click -> stdout while recording a busy 1920x1080 screen at 60 fps:"
  for stdout_kind in pipe socket; do
    printf '%-7s' "$stdout_kind"
    "$build/bench/input_latency" "$build/QuilloryCapture" "$latency_events" "$stdout_kind"
  done
  stop_desktop
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg); took $(($(date +%s) - started)) s"
