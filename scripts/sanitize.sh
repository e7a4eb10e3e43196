#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the whole test suite with AddressSanitizer and UndefinedBehavior-
# Sanitizer into build-asan/ and runs it, then the copy's tests with
# ThreadSanitizer. Needs what scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DVARNELO_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j2

# The copy's smooth placement runs on a thread of its own: the copy's tests
# again under ThreadSanitizer, in build-tsan/.
cmake -S . -B build-tsan -G Ninja -DVARNELO_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-tsan --target correct_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/correct_tests
