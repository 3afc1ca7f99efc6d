#!/bin/sh
# A fuzz run that is ended at once (a time-out, a crash, the test's limit) leaves its private
# folder behind: the next run removes it, and leaves those of runs still going.
#   scratch_cleanup_test.sh <fuzz_replay> <corpus folder of the input target>
set -eu
replay=$1
corpus=$2
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
sh -c 'exit 0' &
ended=$!
wait "$ended"
mkdir "$base/dzfuzz-$ended-AbCdEf" "$base/dzfuzz-$$-GhIjKl"
echo left > "$base/dzfuzz-$ended-AbCdEf/gamecontrollerdb.txt"
DZ_FUZZ_TMP=$base "$replay" input "$corpus" 2>/dev/null
if [ -e "$base/dzfuzz-$ended-AbCdEf" ]; then
    echo "the folder of an ended run was left behind"
    exit 1
fi
if [ ! -d "$base/dzfuzz-$$-GhIjKl" ]; then
    echo "the folder of a run still going was removed"
    exit 1
fi
left=$(find "$base" -mindepth 1 -maxdepth 1 -name 'dzfuzz-*' ! -name "dzfuzz-$$-GhIjKl" | wc -l)
if [ "$left" -ne 0 ]; then
    echo "the run left its own folder behind"
    exit 1
fi
echo "ok"
