#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build folder, unpacks it into a scratch
# root and checks that everything stands where Debian keeps it; then the
# manual pages read cleanly and lintian finds no error.
#   PackageCheck.sh BUILD_DIR SCRATCH
set -euo pipefail
build="$1"
scratch="$2"
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT

if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "skipped: dpkg-deb or dpkg-shlibdeps (dpkg-dev) is not installed"
  exit 0
fi
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/varnelo_*.deb)

dpkg-deb -x "$deb" "$scratch/root"
for file in \
    usr/bin/varnelo \
    usr/bin/varnelo-cli \
    usr/lib/varnelo/varnelo-align.so \
    usr/share/applications/varnelo.desktop \
    usr/share/metainfo/varnelo.metainfo.xml \
    usr/share/icons/hicolor/128x128/apps/varnelo.png \
    usr/share/icons/hicolor/scalable/apps/varnelo.svg \
    usr/share/man/man1/varnelo.1.gz \
    usr/share/man/man1/varnelo-cli.1.gz \
    usr/share/bash-completion/completions/varnelo-cli \
    usr/share/doc/varnelo/copyright \
    usr/share/doc/varnelo/changelog.gz; do
  [ -f "$scratch/root/$file" ] || { echo "not in the package: $file"; dpkg-deb -c "$deb"; exit 1; }
done
# Nothing outside /usr, and the dependencies found from the programs' libraries.
if dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '^\./usr/' | grep -v '^\./$'; then
  echo "files outside /usr"; exit 1
fi
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6core6 libqt6widgets6 libgmp10; do
  case "$depends" in *"$lib"*) ;; *) echo "Depends lacks $lib: $depends"; exit 1 ;; esac
done
"$scratch/root/usr/bin/varnelo-cli" --version | grep -qx "varnelo-cli [0-9.]*"
# The packaged varnelo-cli loads the packaged alignment module: the reference is what fails.
said=$("$scratch/root/usr/bin/varnelo-cli" --align-to /nonexistent.mov /nonexistent.wav 2>&1 || true)
if [[ "$said" == *varnelo-align.so* || "$said" != *nonexistent.mov* ]]; then
  echo "the packaged varnelo-cli does not load its alignment module: $said"; exit 1
fi

if command -v man >/dev/null; then
  for page in "$scratch"/root/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
  done
else
  echo "skipped the manual pages' check: man (man-db) is not installed"
fi

if command -v lintian >/dev/null; then
  set +e
  said=$(lintian --fail-on error "$deb" 2>&1)
  status=$?
  set -e
  printf '%s\n' "$said" | grep -v "running with root privileges" || true
  [ "$status" -eq 0 ] || { echo "lintian found errors"; exit 1; }
else
  echo "skipped lintian: it is not installed"
fi
echo "package checked: $(basename "$deb")"
