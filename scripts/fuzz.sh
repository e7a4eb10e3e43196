#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the wave core's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time on our seeds.
#   scripts/fuzz.sh [SECONDS]        (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends clang libclang-rt-14-dev
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVARNELO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz
python3 scripts/make-fuzz-corpus.py build-fuzz/seeds
mkdir -p build-fuzz/corpus build-fuzz/crashes
# Each input is written to a file and copied; in memory that goes much faster.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
# Per input: 10 s, 16 MiB for any one allocation, 1 GiB in all.
build-fuzz/fuzz/wave_fuzzer build-fuzz/corpus build-fuzz/seeds \
  -dict=fuzz/wave.dict -max_len=1048576 -timeout=10 -malloc_limit_mb=16 -rss_limit_mb=1024 \
  -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=build-fuzz/crashes/
