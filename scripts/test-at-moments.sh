#!/bin/sh
# Runs the plain build's whole test suite with the clock set to moments where
# dates are easy to get wrong: a leap day, New Year's Eve a minute before
# midnight in Japan (the run crosses into the new year) and a Monday at 00:00
# UTC. libfaketime shifts the wall clock of every process of the run (the
# station, its peers, LinFBB) by one fixed offset, so the clock goes on
# ticking from the chosen moment and all processes agree on it. The monotonic
# clock is shifted too (an offset keeps its rate): left alone, libfaketime
# 0.9.10 fails every monotonic sleep with EINVAL. Usage: scripts/test-at-moments.sh [ctest arguments]
set -e
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
lib=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketimeMT\.so\.1$' | head -n 1)
[ -n "$lib" ] || { echo "test-at-moments: libfaketime is not installed" >&2; exit 2; }
jobs=${ZABU_JOBS:-$(nproc 2>/dev/null || echo 2)}
tests=$((jobs > 6 ? 6 : jobs))
dir=build/plain
gen=""
[ ! -f $dir/CMakeCache.txt ] && command -v ninja >/dev/null && gen="-G Ninja"
cmake -S . -B $dir $gen -DCMAKE_BUILD_TYPE=Debug -DZABU_BENCHMARKS=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build $dir -j "$jobs"
export ZABU_REQUIRE_TOOLS=1
# man-db's sandbox forbids the shared-memory semaphore libfaketime opens in
# every process, so the manual-page checks would fail on that alone.
export MAN_DISABLE_SECCOMP=1
status=0
# zone | moment in that zone
for moment in "Asia/Tokyo|2028-02-29 12:00:00" "Asia/Tokyo|2026-12-31 23:59:00" \
    "UTC|2027-01-11 00:00:00"; do
    zone=${moment%%|*}
    when=${moment#*|}
    # An offset rather than an absolute start: each process would otherwise
    # begin anew at the moment when it starts, and a child would be behind
    # its parent.
    offset=$(($(TZ=$zone date -d "$when" +%s) - $(date +%s)))
    echo "=== $when $zone (offset ${offset}s)"
    [ "$offset" -ge 0 ] && offset="+$offset"
    if ! (cd $dir && TZ=$zone LD_PRELOAD=$lib FAKETIME="$offset" \
        ctest --output-on-failure -j "$tests" --timeout 600 "$@"); then
        status=1
    fi
done
exit $status
