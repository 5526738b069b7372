#!/bin/sh
# The station's own AX.25 link layer (two KISS ports) against Direwolf's (two
# AGW ports) on the same Direwolf pair in the same run: bytes per second of
# one bulk transfer each, and their ratio.
#   bench/kiss_link.sh [MODEM [LOSS [BYTES [PACLEN [TIMEOUT-S [SEED]]]]]]
#   (9600, no loss, 32768 bytes at 9600 and 8192 at 1200, PACLEN 256 unless given)
set -e
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
mkdir -p build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >build/kiss_link.log 2>&1 &&
    cmake --build build/release -j8 --target kiss_link_bench >>build/kiss_link.log 2>&1 ||
    { cat build/kiss_link.log >&2; exit 1; }
build/release/tests/e2e/kiss_link_bench "$@"
