#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# varnelo-cli's bash completion offers its options, folders after -o and
# wave files elsewhere.   CompletionCheck.sh COMPLETION_FILE
set -euo pipefail
completion=$(realpath "$1")
if [ ! -f /usr/share/bash-completion/bash_completion ]; then
  echo "skipped: bash-completion is not installed"
  exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir takes
touch take1.wav ZOOM0001.WAV notes.txt day.mlt day.otio

complete_line() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    _varnelo_cli varnelo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    if [ ${#COMPREPLY[@]} -gt 0 ]; then printf "%s\n" "${COMPREPLY[@]}" | sort; fi' _ "$completion" "$@"
}
expect() {
  local want="$1"; shift
  local got
  got=$(complete_line "$@" | tr '\n' ' ')
  [ "$got" = "$want" ] || { echo "varnelo-cli $*<TAB>: got '$got', want '$want'"; exit 1; }
}
expect "--plain --plan " varnelo-cli --pl
expect "--smooth --smooth-separate " varnelo-cli --smo
expect "ZOOM0001.WAV take1.wav takes " varnelo-cli -250 ""
expect "day.mlt day.otio takes " varnelo-cli --align-to A --timeline ""
expect "ZOOM0001.WAV day.mlt day.otio notes.txt take1.wav takes " varnelo-cli --align-to A --same-camera ""
expect "takes " varnelo-cli -o ""
expect "" varnelo-cli --frames ""
expect "1.10 1.11 1.13 " varnelo-cli --fcpxml-version ""
echo "completion checked"
