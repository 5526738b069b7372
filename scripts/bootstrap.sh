#!/bin/sh
# Installs what a fresh Debian machine lacks to build and test ZABU.
# Does nothing when everything is there.
set -e
pkgs="build-essential cmake ninja-build pkg-config libonig-dev libncurses-dev libgtest-dev libgmock-dev
libbenchmark-dev tmux python3 clang-format fbb gcc libc6-dev faketime dpkg-dev man-db direwolf
clang libclang-rt-14-dev"
missing=""
for p in $pkgs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "bootstrap: installing$missing" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y --no-install-recommends $missing >/dev/null 2>&1 ||
    { $SUDO apt-get update >/dev/null && $SUDO apt-get install -y --no-install-recommends $missing; }
