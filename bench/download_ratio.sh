#!/bin/sh
# A 200-message download from the test peer's W0RLI home BBS over a pty whose
# far end carries LINE_CPS bytes a second (default 3840, a 38400 bit/s line):
# prints the time the peer's own bytes and waits took, the program's time on
# the line (its first byte to its last, as the peer saw them), and their
# ratio, the figure that says whether the download is limited by the line
# (near 1). The whole run's wall time, start-up and shut-down included (about
# 2 s of fixed waits that are no part of the access), is shown beside it.
# With TERMINAL=1 the program runs on an 80x25 terminal (a detached tmux
# session) instead of headless, and the CPU time it used is shown too.
#   bench/download_ratio.sh [MESSAGES [LINE_CPS]]   (KEEP=1 keeps the station directory)
set -e
cd "$(dirname "$0")/.."
top=$(pwd)
count=${1:-200}
cps=${2:-3840}
mkdir -p build
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >build/download_ratio.log 2>&1 &&
    cmake --build build/release -j8 --target zabu >>build/download_ratio.log 2>&1 ||
    { cat build/download_ratio.log >&2; exit 1; }
work=$(mktemp -d)
peer_pid=
cleanup() {
    [ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null || true
    if [ -n "$KEEP" ]; then echo "station directory kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT INT TERM
cd "$work"
mkdir MAIL
python3 - "$count" "$cps" <<'PY'
import json, sys
count, cps = int(sys.argv[1]), int(sys.argv[2])
body = ["Line %d of the test bulletin, with some text to carry." % i for i in range(1, 9)]
msgs = [{"number": 1000 + i, "type": "B", "to": "ALL", "at": "JPN", "from": "QQ1ABC",
         "subject": "Bulletin %d" % i, "body": body, "bid": "QQ1ABC%05d" % i}
        for i in range(1, count + 1)]
json.dump({"mycall": "QQ0AAA", "tnc": {"banner": False, "connect_delay": 0.1, "line_cps": cps},
           "bbs": [{"call": "QQ2BBS", "type": "W0RLI", "fbb": False, "messages": msgs}]},
          open("S.json", "w"))
PY
python3 "$top/tests/peer/zabupeer.py" --pty --direct QQ2BBS --scenario S.json \
    --info-file info.txt ${TRANSCRIPT:+--transcript peer.jsonl} >/dev/null &
peer_pid=$!
tries=0
until grep -q '^pty ' info.txt 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -gt 100 ] && { echo "the peer did not start" >&2; exit 1; }
    sleep 0.1
done
pty=$(sed -n 's/^pty //p' info.txt)
printf '%s\r\n' "[personal]" "@MYCALL=QQ0AAA" "[file]" "@FOLDER-DIR=MAIL\\" "@SYSTEM-DIR=A:\\" \
    "@TEMP-DIR=A:\\" "[folder]" "[header]" "[download]" "[upload]" "[mailbox]" "[forward]" \
    "[homebbs]" "@HOMEBBS=QQ2BBS" "@ZABU-PROTOCOL-VERSION=900" "[tnc]" "[log]" "[friend]" \
    "[system]" "[select-message]" "O * * * *" "[forward-identification]" "QQ2BBS HOME" \
    "[distribution]" "[distribution-swap]" "[access]" "HOME" "SSSSSSSSSSSSSSSSSSSSSSSS" "home" \
    "[atl-home]" "PORT A" "	TX \"*** CONNECTED to QQ2BBS\"" "	END SUCCESS QQ2BBS HOME" \
    "[port-a]" "@TNC=SERIAL" "@DCD=0" "@DEVICE=$pty" >ZABU.CFG
start=$(date +%s.%N)
status=0
if [ -n "$TERMINAL" ]; then
    # The shell's `times` gives the CPU time of the program it waited for.
    session=zabu-bench-$$
    tmux new-session -d -s "$session" -x 80 -y 25 -c "$work" \
        "ZABU_DRIVE_A= ${WRAP:-} '$top/build/release/app/zabu' -t; echo \$? >status.txt; times >cpu.txt"
    until [ -s cpu.txt ]; do sleep 0.1; done
    tmux kill-session -t "$session" 2>/dev/null || true
    status=$(cat status.txt)
else
    ZABU_DRIVE_A= "$top/build/release/app/zabu" -t </dev/null >out.txt 2>&1 || status=$?
fi
end=$(date +%s.%N)
kill "$peer_pid"
wait "$peer_pid" 2>/dev/null || true
peer_pid=
python3 - "$start" "$end" "$status" "$count" <<'PY'
import struct, sys
start, end, status, count = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
paced = [l.split() for l in open("info.txt") if l.startswith("paced ")]
if not paced:
    sys.exit("the peer wrote no pacing figures")
p = paced[-1]
line_s, nbytes, waited = float(p[1]), int(p[3]), float(p[5])
exchange, exchange_line = float(p[7]), float(p[9])
data = open("MAIL/ZABU.IDX", "rb").read()
stored = struct.unpack_from("<H", data, 2)[0] if len(data) >= 512 else 0
wall = end - start
print("messages stored  %d of %d (zabu -t exit code %d)" % (stored, count, status))
print("peer bytes       %d" % nbytes)
print("peer time        %.2f s (line %.2f s + own waits %.2f s)" % (exchange_line + waited, exchange_line, waited))
print("program on line  %.2f s" % exchange)
print("ratio            %.3f" % (exchange / (exchange_line + waited)))
print("whole run        %.2f s wall for %.2f s of peer time: %.3f" % (wall, line_s + waited, wall / (line_s + waited)))
try:
    # times: the shell's own line, then its children's "XmY.YYYs XmY.YYYs"
    child = open("cpu.txt").read().split("\n")[1].split()
    secs = [int(t.split("m")[0]) * 60 + float(t.split("m")[1].rstrip("s")) for t in child]
    cpu = sum(secs)
    print("program CPU      %.2f s (user %.2f, system %.2f): %.2f %% of a core over the run"
          % (cpu, secs[0], secs[1], 100.0 * cpu / wall))
except (OSError, IndexError, ValueError):
    pass
if stored != count or status != 0:
    sys.exit(1)
PY
