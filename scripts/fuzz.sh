#!/bin/sh
# Builds the libFuzzer targets (clang, with ASan and UBSan) in build/fuzz and
# runs each for SECONDS (default 60), four at a time, from its seeds in
# fuzz/corpus/<name>/; what a run learns is kept in build/fuzz/corpus/, a
# finding in build/fuzz/findings/. Ends non-zero when any target found one.
# ZABU_FUZZ_JOBS sets how many run at once.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${ZABU_FUZZ_JOBS:-4}
top=$(pwd)
# Absolute: some targets work in a directory of their own.
build=$top/build/fuzz
gen=""
[ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null && gen="-G Ninja"
CC=clang CXX=clang++ cmake -S . -B "$build" $gen -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZABU_FUZZ=ON \
    -DZABU_BENCHMARKS=OFF -DZABU_TEST_PCH=OFF \
    "-DZABU_MODULES=platform;common;frame;config;store;ui/template;link;sound;atl;ui/toolkit;session;homebbs;forward;mailbox;standby;friend;server;icons;tools/iconmail;fuzz" \
    >/dev/null
cmake --build $build -j "${ZABU_JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
mkdir -p $build/corpus $build/findings $build/logs
export TZ=Asia/Tokyo LC_ALL=C.UTF-8
run_one() {
    name=$1
    mkdir -p $build/corpus/$name
    if $build/fuzz/fuzz_$name $build/corpus/$name $top/fuzz/corpus/$name -max_total_time="$seconds" \
        -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
        -artifact_prefix=$build/findings/$name- >$build/logs/$name.log 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' $build/logs/$name.log)
        echo "fuzz: $name: $runs runs, no finding"
    else
        echo "fuzz: $name: FINDING (see $build/logs/$name.log)"
        return 1
    fi
}
names=$(ls "$top/fuzz/corpus")
failed=0
set -- $names
while [ $# -gt 0 ]; do
    pids=""
    i=0
    while [ $i -lt "$jobs" ] && [ $# -gt 0 ]; do
        run_one "$1" &
        pids="$pids $!"
        shift
        i=$((i + 1))
    done
    for p in $pids; do wait "$p" || failed=1; done
done
exit $failed
