#!/usr/bin/env bash
# Sets everything up, builds the program in the checkout and runs it in the folder the
# caller stands in, so that folder's own configuration and data are the ones used.
# Arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$root"
  bash scripts/deps.sh
  # Paths relative to the checkout, so every clone on this machine shares the compiler cache.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZ_TESTS=OFF -DDZ_BENCH=OFF >/dev/null
  cmake --build build/release --target dozaduzor
)
exec "$root/build/release/dozaduzor" "$@"
