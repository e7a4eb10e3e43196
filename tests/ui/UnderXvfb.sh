#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the window's tests on a real X server (Xvfb, the xcb platform), as
# well as on the offscreen platform where the suite runs them otherwise.
#   UnderXvfb.sh UI_TESTS
set -euo pipefail
if ! command -v xvfb-run >/dev/null; then
  echo "skipped: xvfb-run (xvfb) is not installed"
  exit 0
fi
exec xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" env QT_QPA_PLATFORM=xcb "$1"
