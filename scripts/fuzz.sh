#!/usr/bin/env bash
# Runs the libFuzzer targets (clang, ASan, UBSan) for a while each:
#   scripts/fuzz.sh [seconds per target, default 600] [target...]   (default: every target)
# At most DZ_FUZZ_JOBS targets (default 3) run at once. Each starts from its seed corpus
# and its regressions; new interesting inputs go to build/fuzz/work/<target>/ (not kept),
# and any crashing, hanging or leaking input is written to fuzz/regressions/<target>/, where
# the replay tests pick it up. Logs: build/fuzz/logs/<target>.log. One allocation of 256 MiB or
# more counts as a problem at once (a reader sizing a buffer by a claimed length shows there,
# not as a slow run that times out only when the machine is busy); the RSS limit, far above,
# still catches memory that grows by small steps.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
[ $# -gt 0 ] && shift
jobs=${DZ_FUZZ_JOBS:-3}

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDZ_FUZZ=ON -DDZ_TESTS=OFF -DDZ_BENCH=OFF >/dev/null
cmake --build build/fuzz -j4

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/*_fuzz.cpp; do
        t=$(basename "$f" _fuzz.cpp)
        targets+=("$t")
    done
fi

mkdir -p build/fuzz/logs
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The same leak suppressions as the replay tests (libraries' own leaks are not ours to report).
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp

# Absolute paths: the targets work in a scratch folder of their own.
top=$PWD
run_one() {
    local t=$1
    mkdir -p "build/fuzz/work/$t" "fuzz/regressions/$t"
    # Inputs may grow to 64 KiB, or to the largest seed where the format is bigger (a seed
    # cut short would never reach the reader past its size check).
    local len
    len=$(find "fuzz/corpus/$t" "fuzz/regressions/$t" -type f -printf '%s\n' | sort -n | tail -n 1)
    [ "${len:-0}" -lt 65536 ] && len=65536
    if "$top/build/fuzz/fuzz/fuzz_$t" "$top/build/fuzz/work/$t" "$top/fuzz/corpus/$t" "$top/fuzz/regressions/$t" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 -max_len="$len" \
        -artifact_prefix="$top/fuzz/regressions/$t/" -print_final_stats=1 \
        >"build/fuzz/logs/$t.log" 2>&1 </dev/null; then
        echo "$t: clean, $(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "build/fuzz/logs/$t.log" | grep -Eo '[0-9]+$') runs"
    else
        echo "$t: FOUND A PROBLEM, see build/fuzz/logs/$t.log and fuzz/regressions/$t/"
        return 1
    fi
}

status=0
running=0
for t in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || status=1
        running=$((running - 1))
    fi
    run_one "$t" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
done
exit $status
