#!/bin/sh
# A 20-message home access over two Direwolf TNCs on a virtual radio channel,
# station A on its AGW port calling station B's mailbox: bytes per second
# while the link stands, against the bulk rate of a plain AGW client on the
# same pair in the same run, and their ratio.
#   bench/agw_download.sh [MODEM [quick|default [MESSAGES [PACLEN]]]]
#   (9600 quick 20 128 unless given; MESSAGES=1 sends the same text as one
#   long message)
set -e
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
mkdir -p build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >build/agw_download.log 2>&1 &&
    cmake --build build/release -j8 --target agw_download_bench >>build/agw_download.log 2>&1 ||
    { cat build/agw_download.log >&2; exit 1; }
# The download's time budget is 60 s from 18:00 to 23:59 local time, too
# short for the run: the clock is put at 03:xx, where it is 600 s.
h=$(date -u +%H)
h=${h#0}
TZ="LOC-$(((27 - h) % 24))" build/release/tests/e2e/agw_download_bench "${1:-9600}" "${2:-quick}" "${3:-20}" "${4:-128}"
