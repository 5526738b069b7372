#!/bin/bash
# stop.sh DIR: ends what start.sh DIR started, by the PIDs it wrote, and
# only while each still is a Direwolf or a relay of this directory's.
DIR=${1:?usage: stop.sh DIR}
[ -f "$DIR/pids" ] || exit 0
ours() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    [ "$state" != Z ] && grep -qaE 'direwolf|relay\.py' "/proc/$1/cmdline" 2>/dev/null
}
pids=$(awk '{print $2}' "$DIR/pids")
for p in $pids; do ours "$p" && kill -TERM "$p" 2>/dev/null; done
for _ in $(seq 50); do
    left=""
    for p in $pids; do ours "$p" && left="$left $p"; done
    [ -z "$left" ] && break
    sleep 0.1
done
for p in $left; do kill -KILL "$p" 2>/dev/null; done
rm -f "$DIR/pids" "$DIR/a.out" "$DIR/a.in" "$DIR/b.out" "$DIR/b.in"
