#!/bin/bash
# start.sh DIR: two Direwolf TNCs, A and B, joined by a virtual radio channel
# in DIR (no sound card: each plays into a pipe that relay.py feeds, in real
# time, to the other's stdin). A's AGW port is PORT_BASE, B's PORT_BASE+10
# (KISS on +1 and +11). DIR/pids lists what was started, for stop.sh.
#
# Environment: MODEM (1200 or 9600; 1200), PORT_BASE (8000), RATE (48000),
# TXDELAY/TXTAIL (10 ms units; 30/10), DW_EXTRA (more config lines, \n
# between), RELAY_OPTS (--drop P --seed N), DW_OPTS (more direwolf options,
# such as "-d a": every AGW frame in the log).
# Exit 0 with both AGW ports ready, 3 when a port is taken, 1 otherwise.
set -eu
DIR=${1:?usage: start.sh DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
MODEM=${MODEM:-1200}
RATE=${RATE:-48000}
BASE=${PORT_BASE:-8000}
command -v direwolf >/dev/null || { echo "direwolf is not installed" >&2; exit 1; }
mkdir -p "$DIR"
cd "$DIR"
[ -s pids ] && { echo "$DIR/pids exists: stop.sh first" >&2; exit 1; }
# Logs of an earlier try would answer the checks below before the new ones start.
rm -f a.out a.in b.out b.in a.log b.log relay_ab.log relay_ba.log
mkfifo a.out a.in b.out b.in

config() { # name call agw kiss
    # The output path is relative (Direwolf runs here): ADEVICE takes 79 characters.
    printf 'ADEVICE stdin file:%s.out,raw\nARATE %s\nACHANNELS 1\nCHANNEL 0\nMYCALL %s\n' \
        "$1" "$RATE" "$2"
    printf 'MODEM %s\nTXDELAY %s\nTXTAIL %s\nAGWPORT %s\nKISSPORT %s\n' \
        "$MODEM" "${TXDELAY:-30}" "${TXTAIL:-10}" "$3" "$4"
    if [ -n "${DW_EXTRA:-}" ]; then printf '%b\n' "$DW_EXTRA"; fi
}
config a QQ0DWA "$BASE" $((BASE + 1)) > a.conf
config b QQ0DWB $((BASE + 10)) $((BASE + 11)) > b.conf

# The relays first: each Direwolf's open of its pipes waits for them.
python3 "$HERE/relay.py" --rate "$RATE" ${RELAY_OPTS:-} a.out b.in </dev/null >relay_ab.log 2>&1 &
echo "relay_ab $!" > pids
python3 "$HERE/relay.py" --rate "$RATE" ${RELAY_OPTS:-} b.out a.in </dev/null >relay_ba.log 2>&1 &
echo "relay_ba $!" >> pids
direwolf -t 0 -T "%H:%M:%S" ${DW_OPTS:-} -c a.conf < a.in > a.log 2>&1 &
echo "direwolf_a $!" >> pids
direwolf -t 0 -T "%H:%M:%S" ${DW_OPTS:-} -c b.conf < b.in > b.log 2>&1 &
echo "direwolf_b $!" >> pids

for _ in $(seq 100); do
    if grep -qs "Bind failed" a.log b.log; then
        # Direwolf goes on without the port: that pair is no use.
        "$HERE/stop.sh" "$DIR" >/dev/null
        exit 3
    fi
    if grep -qs "Ready to accept AGW" a.log && grep -qs "Ready to accept AGW" b.log; then
        exit 0
    fi
    while read -r _ pid; do
        kill -0 "$pid" 2>/dev/null || break 2
    done < pids
    sleep 0.1
done
echo "the Direwolf pair did not start; logs in $DIR" >&2
tail -n 5 a.log b.log relay_ab.log relay_ba.log >&2 || true
"$HERE/stop.sh" "$DIR" >/dev/null
exit 1
