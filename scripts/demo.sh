#!/bin/sh
# Runs the demo station QQ0AAA: builds zabu and starts it on the demo
# configuration, with its TNC and home BBS QQ2BBS played by the test peer.
set -e
cd "$(dirname "$0")/.."
top=$(pwd)
scripts/bootstrap.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/plain -j8 --target zabu >/dev/null
mkdir -p build/demo/MAIL
cd build/demo
cp "$top/demo/ZABU.CFG" ZABU.CFG
printf '[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:python3 %s/tests/peer/zabupeer.py --tnc --scenario %s/tests/peer/scenarios/demo.json --transcript peer.jsonl\r\n' \
    "$top" "$top" >>ZABU.CFG
if [ $# -gt 0 ]; then
    exec "$top/build/plain/app/zabu" "$@"
fi
# One scheduled access, then the stored messages as list lines.
status=0
"$top/build/plain/app/zabu" -t </dev/null || status=$?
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
    exec "$top/build/plain/app/zabu" -N
fi
