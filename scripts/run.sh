#!/usr/bin/env bash
# Sets everything up, builds the program and runs it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Paths relative to the checkout, so every clone on this machine shares the compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZ_TESTS=OFF -DDZ_BENCH=OFF >/dev/null
cmake --build build/release --target dozaduzor
exec ./build/release/dozaduzor "$@"
