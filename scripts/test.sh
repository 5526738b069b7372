#!/bin/sh
# Builds ZABU twice (plain, and with ASan+UBSan) and runs every test on both.
set -e
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
# ZABU_JOBS caps the build's jobs on a shared machine (default: every core).
jobs=${ZABU_JOBS:-$(nproc 2>/dev/null || echo 2)}
# The tests mostly wait on their peers and timers, not on the processor:
# eight at a time even on a two-core machine.
tests=$((jobs > 8 ? jobs : 8))
# bootstrap.sh installed every tool the tests drive (tmux, python3, the
# peers): a test that finds one missing fails here instead of skipping.
export ZABU_REQUIRE_TOOLS=1
for kind in plain sanitize; do
    dir=build/$kind
    san=OFF
    bench=ON
    # The benchmarks are built (and so checked) once, in the plain build; ctest
    # runs none of them.
    [ $kind = sanitize ] && san=ON && bench=OFF
    # Ninja keeps every core busy; a build directory keeps its generator.
    gen=""
    [ ! -f $dir/CMakeCache.txt ] && command -v ninja >/dev/null && gen="-G Ninja"
    cmake -S . -B $dir $gen -DCMAKE_BUILD_TYPE=Debug -DZABU_SANITIZE=$san \
        -DZABU_BENCHMARKS=$bench -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
    cmake --build $dir -j "$jobs"
    (cd $dir && ctest --output-on-failure -j "$tests" --timeout 600)
done
# Each fuzz target a few seconds from its seeds: a smoke check that they build
# and run; scripts/fuzz.sh SECONDS runs them longer.
scripts/fuzz.sh 2
find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print |
    xargs clang-format --dry-run --Werror
