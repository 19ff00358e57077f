#!/usr/bin/env bash
# Installs every build and test dependency from Debian's archive. Idempotent:
# packages already present are not fetched again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libasio-dev nlohmann-json3-dev
  libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libx265-dev
  libx11-dev libxext-dev libxdamage-dev libxfixes-dev libxcomposite-dev
  libxrender-dev libxrandr-dev libxi-dev libxtst-dev libxcursor-dev
  libpulse-dev libsystemd-dev libevdev-dev libxkbcommon-dev
  libpipewire-0.3-dev libspa-0.2-dev libwayland-dev wayland-protocols
  xvfb xdotool pulseaudio pulseaudio-utils ffmpeg x11-utils x11-xserver-utils x11-xkb-utils
  openbox adwaita-icon-theme procps
  pipewire pipewire-pulse wireplumber dbus dbus-daemon sway foot xwayland xdg-desktop-portal xdg-desktop-portal-wlr
  mutter xdg-desktop-portal-gnome gnome-shell
  python3 python3-jsonschema python3-pil fonts-dejavu-core nodejs dpkg-dev
  # GStreamer's discoverer: how long a player that reads a file's header finds it
  gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-good gstreamer1.0-libav
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
