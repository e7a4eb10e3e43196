#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the whole test suite with AddressSanitizer and UndefinedBehavior-
# Sanitizer into build-asan/ and runs it, then the copy's tests and a day's
# measurement with ThreadSanitizer. Needs what scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DVARNELO_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j2

# The copy's smooth placement runs on a thread of its own, and a day's
# clips are measured on several: the copy's tests and the day's again under
# ThreadSanitizer, in build-tsan/. The day's tests run varnelo-cli, whose
# report of a race makes it end with status 66, which they do not expect.
cmake -S . -B build-tsan -G Ninja -DVARNELO_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-tsan --target correct_tests align_tests varnelo-cli varnelo_align_module
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/correct_tests
TSAN_OPTIONS=exitcode=66 build-tsan/tests/align_tests --gtest_filter='AlignTest.ADay*:AlignTest.ATake*:AlignTest.TwoClips*:*AlignTimedDayTest*'
