#!/bin/sh
# The demo station QQ0AAA in a station directory, with a zabu already built:
#   demo/run.sh ZABU DIR [zabu options]
# Its TNC and home BBS QQ2BBS are played by the test peer over an exec: line.
# Without options: one scheduled access, the stored messages as list lines,
# and on a terminal the message list.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
zabu=$1
dir=$2
shift 2
mkdir -p "$dir/MAIL"
cd "$dir"
cp "$top/demo/ZABU.CFG" ZABU.CFG
printf '[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:python3 %s/tests/peer/zabupeer.py --tnc --scenario %s/tests/peer/scenarios/demo.json --transcript peer.jsonl\r\n' \
    "$top" "$top" >>ZABU.CFG
if [ $# -gt 0 ]; then
    exec "$zabu" "$@"
fi
status=0
"$zabu" -t </dev/null || status=$?
echo "zabu -t ended with exit code $status"
python3 - <<'PY'
import struct, time
try:
    data = open("MAIL/ZABU.IDX", "rb").read()
except OSError:
    data = b""
def text(b):
    return b.split(b"\0")[0].decode("cp932", "replace")
count = struct.unpack_from("<H", data, 2)[0] if len(data) >= 512 else 0
print("Msg#  Date        From   To     Subject")
for n in range(1, count + 1):
    r = data[n * 512:(n + 1) * 512]
    if len(r) < 512:
        break
    number = struct.unpack_from("<H", r, 4)[0]
    posted = struct.unpack_from("<I", r, 68)[0]
    print("%-5d %s %-6s %-6s %s" % (number, time.strftime("%m/%d %H:%M", time.localtime(posted)),
                                    text(r[16:23]), text(r[8:15]), text(r[80:162])))
PY
# On a terminal the station then opens on its message list (f2 ends it).
if [ -t 0 ] && [ -t 1 ]; then
    exec "$zabu" -N
fi
exit "$status"
