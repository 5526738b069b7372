#!/bin/sh
# Builds the Debian package of ZABU into build/ (build/zabu_<version>_<arch>.deb):
# the eight programs, their manual pages, the README and the examples, with
# the library packages they need in its Depends. Install it with
#   sudo dpkg -i build/zabu_*.deb   (or: sudo apt install ./build/zabu_*.deb)
set -e
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
dir=build/package
gen=""
[ ! -f $dir/CMakeCache.txt ] && command -v ninja >/dev/null && gen="-G Ninja"
# The package holds the programs only: the tests and benchmarks are not built.
cmake -S . -B $dir $gen -DCMAKE_BUILD_TYPE=Release -DZABU_BENCHMARKS=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build $dir -j "${ZABU_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target programs
(cd $dir && cpack -G DEB -B "$(pwd)/..")
ls build/zabu_*.deb
