#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's screenshots, drawn by the real X11 platform under a
# virtual display: the window with a file loaded, in Japanese
# (docs/screenshot.png) and in English (docs/screenshot-en.png), and
# unfolded on a take measured against a camera's sound, with its picture
# (docs/screenshot-more.png, docs/screenshot-more-en.png); and the day
# window on a generated day (docs/screenshot-day.png,
# docs/screenshot-day-en.png). Needs xvfb, sox, ffmpeg, espeak-ng (all
# installed by scripts/setup.sh) and a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
for shot in ja:docs/screenshot.png: en:docs/screenshot-en.png: \
            ja:docs/screenshot-more.png:unfolded en:docs/screenshot-more-en.png:unfolded \
            ja:docs/screenshot-day.png:day en:docs/screenshot-day-en.png:day; do
  IFS=: read -r language file mode <<< "$shot"
  LANGUAGE="$language" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1200x900x24 -dpi 96" \
    ./build/tests/varnelo_screenshot "$file" $mode
  echo "wrote $file"
done
