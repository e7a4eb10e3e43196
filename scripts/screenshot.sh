#!/usr/bin/env bash
# Takes docs/screenshot.png: the window with a file loaded, drawn by the real
# X11 platform under a virtual display. Needs xvfb (apt-get install xvfb)
# and a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" \
  ./build/tests/varnelo_screenshot docs/screenshot.png
echo "wrote docs/screenshot.png"
