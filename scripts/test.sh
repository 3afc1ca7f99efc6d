#!/usr/bin/env bash
# Sets everything up, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test headless (the tests pick SDL's dummy
# drivers themselves). Where CI is set, a test that cannot run for a missing tool fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Paths relative to the checkout, so every clone on this machine shares the compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# CMAKE_BUILD_PARALLEL_LEVEL limits the compilers and tests run at once (every core by default).
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"
# Line tables only (-g1): the sanitizers' reports keep their files and lines, and the
# compiler writes a fraction of the debugging information.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDZ_SANITIZE=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build/test
ctest --output-on-failure -j "$jobs" --timeout 300
