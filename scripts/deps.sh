#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Non-interactive; runs apt as root directly, or through sudo when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libsdl2-dev libflac-dev libvorbis-dev libxmp-dev liblz4-dev
  libxxhash-dev libdivide-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zip python3   # reference archives for the filesystem tests
  python3-mido libadplug-dev   # references for the MIDI player and OPL3 tests
  libpng-dev imagemagick   # references for the picture tests (never linked into the program)
  libjpeg-turbo-progs libjpeg62-turbo-dev
  nlohmann-json3-dev locales
  sox   # the sound tests compare VOC playback with its conversions
  libfluidsynth-dev timgm6mb-soundfont   # reference synthesizer and General MIDI bank for the SoundFont tests
  # The runs of the real program under a virtual X display: xvfb-run (which needs xauth), screen
  # grabs with ImageMagick's import and convert, key presses with xdotool, windows and fonts looked
  # up with xwininfo and xlsfonts, and the fonts SDL's X message boxes are drawn with.
  xvfb xauth x11-apps xdotool x11-utils xfonts-base
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || true
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
