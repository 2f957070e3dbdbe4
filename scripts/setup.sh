#!/usr/bin/env bash
# Installs the Debian packages the player needs to build, run and test,
# skipping the apt step entirely when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libfontconfig-dev
  gstreamer1.0-tools gstreamer1.0-plugins-base-apps
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
  gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-pulseaudio
  gstreamer1.0-alsa pulseaudio pulseaudio-utils libasound2-plugins
  fonts-dejavu-core fonts-liberation2 qt6-translations-l10n
  xvfb xauth
  ffmpeg
  clang-format clang-tidy shared-mime-info
  clang libclang-rt-14-dev
  dbus-daemon dbus-session-bus-common desktop-file-utils appstream lintian playerctl
  at-spi2-core python3-pyatspi qt6-base-private-dev xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "setup: missing packages (${missing[*]}) and neither root nor sudo is available" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
