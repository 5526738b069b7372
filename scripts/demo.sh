#!/bin/sh
# Runs the demo station: builds zabu and starts it on the demo configuration.
set -e
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/plain -j "$(nproc 2>/dev/null || echo 2)" --target zabu >/dev/null
mkdir -p build/demo
cp demo/ZABU.CFG build/demo/ZABU.CFG
cd build/demo
mkdir -p MAIL
exec ../plain/app/zabu -n "$@"
