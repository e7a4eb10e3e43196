#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what Varnelo needs on Debian 12 (run as root) and builds it into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build pkg-config     # the build
  libgmp-dev                           # exact fractions of any size
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev  # decode a reference for --align-to
  libfftw3-dev                         # the correlations of --align-to
  qt6-base-dev qt6-qpa-plugins libgl-dev  # Qt 6 Widgets, its X11 and offscreen platforms
  qt6-charts-dev libqt6opengl6-dev     # the window's picture of a measurement (Qt Charts, and the OpenGL module its CMake package asks for)
  fonts-noto-cjk                       # Japanese text in the window
  qt6-translations-l10n                # Qt's own dialogs in the user's language
  qt6-l10n-tools qt6-tools-dev         # lrelease builds the English texts; lupdate checks them
  libgtest-dev                         # the tests
  e2fsprogs mount util-linux           # the tests' full thin volume: mkfs.ext4, loop mounts
  sox ffmpeg python3-soundfile         # independent readers that check the copies
  melt                                 # renders the MLT timelines of --timeline, as Kdenlive and Shotcut play them
  espeak-ng                            # speech for the alignment's test material
  libsndfile1-dev                      # ... and libsndfile itself, for sampler loops
  desktop-file-utils appstream         # check the desktop entry and the AppStream metainfo
  dpkg-dev lintian man-db groff-base   # build and check the Debian package and the manual pages
  bash-completion                      # check varnelo-cli's completion
  xvfb xauth                           # the window's tests on a real X server, and the screenshots
  time                                 # the benchmark's peak memory of whole runs (GNU time)
)
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"

cmake -S . -B build -G Ninja
cmake --build build
