#!/usr/bin/env bash
# Installs every Debian package Kelvra needs to build, run and test.
# Installs only what is missing; waits for the package lock held by another apt.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential g++ cmake ninja-build pkg-config git
  clang libclang-rt-14-dev lld
  # libraries the program links
  qt6-base-dev qt6-base-dev-tools libqt6network6 qt6-charts-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools
  libgl-dev libqt6opengl6-dev libxcb1-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev
  # the icon theme the program falls back on when the desktop has none
  breeze-icon-theme
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libtiff-dev libxml2-dev libxml2-utils ffmpeg
  # other readers that check the files we write
  libtiff-tools imagemagick
  # running windows without a display
  xvfb xauth fonts-dejavu-core
  # driving the real program under Xvfb (scripts/check-program.sh)
  xdotool x11-utils python3 openbox
  # compiler cache, used by scripts/test.sh when present
  ccache
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
APT=(apt-get -o DPkg::Lock::Timeout=600 -y -q)
echo "install-deps: installing ${missing[*]}"
$SUDO "${APT[@]}" update
$SUDO "${APT[@]}" install --no-install-recommends "${missing[@]}"
