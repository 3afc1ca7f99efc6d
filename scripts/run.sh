#!/usr/bin/env bash
# Sets everything up, builds the program in the checkout and runs it from the folder the
# caller stands in, which is searched for game data; the configuration, binds and saves are
# the profile folder's unless -usecwd keeps them in that folder. Arguments go to the program.
#   --synthetic   also builds the synthetic episode's writer (make_episode, from the test kit),
#                 writes the episode (test data made by this project, not the game) into
#                 build/release/synthetic and starts the program on it with -j
# CMAKE_BUILD_PARALLEL_LEVEL sets how many compilers run at once (every core by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
synthetic=0
args=()
for a in "$@"; do
  if [ "$a" = "--synthetic" ]; then synthetic=1; else args+=("$a"); fi
done
episode="$root/build/release/synthetic"
(
  cd "$root"
  bash scripts/deps.sh
  # Paths relative to the checkout, so every clone on this machine shares the compiler cache.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"
  if [ $synthetic = 1 ]; then
    echo "Building dozaduzor and the test kit's make_episode ($jobs jobs at once)..." >&2
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZ_TESTS=OFF -DDZ_BENCH=OFF \
      -DDZ_EPISODE=ON >/dev/null
    cmake --build build/release --parallel "$jobs" --target dozaduzor make_episode
    build/release/tests/support/make_episode "$episode"
  else
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZ_TESTS=OFF -DDZ_BENCH=OFF >/dev/null
    cmake --build build/release --parallel "$jobs" --target dozaduzor
  fi
)
if [ $synthetic = 1 ]; then
  exec "$root/build/release/dozaduzor" -j "$episode" ${args[@]+"${args[@]}"}
fi
exec "$root/build/release/dozaduzor" ${args[@]+"${args[@]}"}
