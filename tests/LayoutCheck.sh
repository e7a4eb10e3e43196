#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The subsystems' includes run one way, as their libraries link:
#   ui -> plan, correct;  cli -> plan, correct, align, timeline, mux;
#   correct, align, timeline -> format -> platform;  the measuring module
#   (in align) -> mux -> platform;  plan alone.
# A header from a folder a subsystem may not use is an error here, before it
# can become a link that runs the wrong way.
set -euo pipefail
cd "$1"
status=0
check() {  # folder, the folders it may include from
  local folder="$1"; shift
  local allowed="$folder"
  for a in "$@"; do allowed="$allowed|$a"; done
  while IFS= read -r line; do
    echo "$line: $folder may include only from: $folder $*" >&2
    status=1
  done < <(grep -rnE '^#include "' "$folder" --include='*.h' --include='*.cpp' |
           grep -vE "#include \"($allowed)/" || true)
}
check platform
check plan
check wave/format platform
check wave/correct wave/format platform
check timeline wave/format platform
check mux platform
check align mux wave/format platform
check ui plan wave/correct wave/format platform
check cli plan align timeline mux wave/correct wave/format platform
exit $status
