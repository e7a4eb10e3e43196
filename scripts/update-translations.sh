#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Brings translations/varnelo_en.ts up to date with the texts in the sources
# (new texts come in unfinished, for a translator to fill in; texts no longer
# used are dropped). The build turns the .ts file into the .qm it embeds.
# Usage: scripts/update-translations.sh [TS-FILE]   (the tests pass a copy)
set -euo pipefail
cd "$(dirname "$0")/.."
ts="${1:-translations/varnelo_en.ts}"
lupdate="${LUPDATE:-/usr/lib/qt6/bin/lupdate}"
"$lupdate" -silent -locations none -no-obsolete \
  -source-language ja -target-language en \
  platform wave timeline plan align mux ui cli -ts "$ts"
