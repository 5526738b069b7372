#!/bin/sh
# Runs the demo station QQ0AAA: builds zabu, the seven tools and their manual
# pages, and starts zabu on the demo configuration in build/demo, with its TNC
# and home BBS QQ2BBS played by the test peer. Options go to zabu.
set -e
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/plain -j8 --target programs >/dev/null
exec demo/run.sh "$(pwd)/build/plain/app/zabu" build/demo "$@"
