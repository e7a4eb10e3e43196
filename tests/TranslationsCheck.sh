#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every text in the sources has its English translation, and the translation
# file holds no text the sources no longer use: bringing a copy of it up to
# date must change nothing.
set -euo pipefail
source_dir="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$source_dir/translations/varnelo_en.ts" "$scratch/varnelo_en.ts"
LUPDATE="$2" bash "$source_dir/scripts/update-translations.sh" "$scratch/varnelo_en.ts"
if grep -n 'type="unfinished"' "$scratch/varnelo_en.ts"; then
  echo "texts without an English translation (run scripts/update-translations.sh and translate them)" >&2
  exit 1
fi
if ! diff -u "$source_dir/translations/varnelo_en.ts" "$scratch/varnelo_en.ts"; then
  echo "translations/varnelo_en.ts is not up to date with the sources (run scripts/update-translations.sh)" >&2
  exit 1
fi
