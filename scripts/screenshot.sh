#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's screenshots: the window with a file loaded, in Japanese
# (docs/screenshot.png) and in English (docs/screenshot-en.png), drawn by the
# real X11 platform under a virtual display. Needs xvfb (apt-get install
# xvfb) and a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
for shot in ja:docs/screenshot.png en:docs/screenshot-en.png; do
  LANGUAGE="${shot%%:*}" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" \
    ./build/tests/varnelo_screenshot "${shot#*:}"
  echo "wrote ${shot#*:}"
done
