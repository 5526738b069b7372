#!/bin/sh
# Runs the demo station QQ0AAA: builds zabu and starts it on the demo
# configuration, with its TNC and home BBS QQ2BBS played by the test peer.
set -e
cd "$(dirname "$0")/.."
top=$(pwd)
scripts/bootstrap.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/plain -j "$(nproc 2>/dev/null || echo 2)" --target zabu >/dev/null
mkdir -p build/demo/MAIL
cd build/demo
cp "$top/demo/ZABU.CFG" ZABU.CFG
printf '[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:python3 %s/tests/peer/zabupeer.py --tnc --scenario %s/tests/peer/scenarios/demo.json --transcript peer.jsonl\r\n' \
    "$top" "$top" >>ZABU.CFG
exec "$top/build/plain/app/zabu" "$@"
