#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything once with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test from that build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
build=${VORIX_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORIX_SANITIZE=ON >/dev/null
ninja -C "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
ctest --test-dir "$build" -j2 --output-on-failure --timeout 300
