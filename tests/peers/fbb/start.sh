#!/bin/bash
# start.sh DIR PORT [CONSOLE_PORT]
#
# Starts a real F6FBB BBS daemon (Debian package "fbb", LinFBB 7.0.11) as a
# test peer, reachable by telnet on 127.0.0.1:PORT, with a self-contained
# configuration under DIR (created if needed).  No kernel AX.25 is needed:
# the only port is FBB's built-in telnet port.
#
#   BBS QQ2BBS (QQ2BBS.#12.JNET1.JPN.AS), sysop QQ2SYS
#   users (telnet login "Callsign :" / "Password :"):
#     QQ0AAA / PASSAAA   forward partner (in bbs.sys + forward.sys, PMS flag F)
#     QQ1ABC / PASSABC   plain user
#     QQ2SYS / PASSSYS   sysop
#   preloaded: 3 bulletins ALL@JPN, 1 personal to QQ0AAA, 1 personal to
#   QQ0AAA@QQ0AAA (queued for forwarding to the partner QQ0AAA)
#
# The sysop console of the daemon (used here to create the users) listens on
# 127.0.0.1:CONSOLE_PORT (default PORT+1).  Both listening sockets are forced
# onto 127.0.0.1 by a tiny LD_PRELOAD shim built with cc (FBB itself binds to
# 0.0.0.0); the shim also refuses every outgoing connect() that is not to a
# loopback address.
#
# Idempotent: if the daemon recorded in DIR/xfbbd.pid is running, it just
# prints that PID.  Otherwise DIR/fbb is wiped and laid down afresh (so each
# real start gives the same known message base, numbers 101..105).
# Prints the daemon PID as the last line of stdout.  The daemon runs as the
# calling user; only installing a missing package needs root (sudo is used
# when the caller is not root).
set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 DIR PORT [CONSOLE_PORT]" >&2
    exit 2
fi
DIR=$1
PORT=$2
CPORT=${3:-$((PORT + 1))}
mkdir -p "$DIR" || exit 1
DIR=$(cd "$DIR" && pwd)
PIDFILE=$DIR/xfbbd.pid
LOG=$DIR/xfbbd.log

say() { echo "start.sh: $*" >&2; }
SUDO=
[ "$(id -u)" -ne 0 ] && SUDO="sudo -n"
apt_get() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get "$@" >/dev/null 2>&1; }

# --- already running? -------------------------------------------------------
if [ -s "$PIDFILE" ]; then
    OLD=$(cat "$PIDFILE")
    if [ -r "/proc/$OLD/cmdline" ] && tr '\0' ' ' < "/proc/$OLD/cmdline" | grep -q xfbbd; then
        say "already running"
        echo "$OLD"
        exit 0
    fi
    rm -f "$PIDFILE"
fi

# --- install ----------------------------------------------------------------
if [ ! -x /usr/sbin/xfbbd ] || ! command -v xfbbC >/dev/null 2>&1; then
    say "installing package fbb"
    apt_get install -y fbb || { apt_get update; apt_get install -y fbb; } || {
        say "apt-get install fbb failed"; exit 1; }
fi
command -v python3 >/dev/null 2>&1 || { say "python3 missing"; exit 1; }

# --- loopback-only shim -----------------------------------------------------
SHIM=$DIR/lobind.so
if [ ! -s "$SHIM" ]; then
    if ! command -v cc >/dev/null 2>&1; then
        apt_get install -y gcc libc6-dev || true
    fi
    cat > "$DIR/lobind.c" <<'EOF'
/* LD_PRELOAD shim: bind wildcard -> loopback; refuse non-loopback connects */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <netinet/in.h>
#include <sys/socket.h>
int bind(int fd, const struct sockaddr *a, socklen_t l) {
    static int (*real)(int, const struct sockaddr *, socklen_t);
    if (!real) real = (int (*)(int, const struct sockaddr *, socklen_t))dlsym(RTLD_NEXT, "bind");
    if (a && a->sa_family == AF_INET && l >= (socklen_t)sizeof(struct sockaddr_in)) {
        struct sockaddr_in s; memcpy(&s, a, sizeof s);
        if (s.sin_addr.s_addr == htonl(INADDR_ANY)) s.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return real(fd, (const struct sockaddr *)&s, sizeof s);
    }
    if (a && a->sa_family == AF_INET6 && l >= (socklen_t)sizeof(struct sockaddr_in6)) {
        struct sockaddr_in6 s; memcpy(&s, a, sizeof s);
        if (!memcmp(&s.sin6_addr, &in6addr_any, sizeof s.sin6_addr)) s.sin6_addr = in6addr_loopback;
        return real(fd, (const struct sockaddr *)&s, sizeof s);
    }
    return real(fd, a, l);
}
int connect(int fd, const struct sockaddr *a, socklen_t l) {
    static int (*real)(int, const struct sockaddr *, socklen_t);
    if (!real) real = (int (*)(int, const struct sockaddr *, socklen_t))dlsym(RTLD_NEXT, "connect");
    if (a && a->sa_family == AF_INET && l >= (socklen_t)sizeof(struct sockaddr_in)) {
        const struct sockaddr_in *s = (const struct sockaddr_in *)a;
        if ((ntohl(s->sin_addr.s_addr) >> 24) != 127) { errno = ECONNREFUSED; return -1; }
    } else if (a && a->sa_family == AF_INET6 && l >= (socklen_t)sizeof(struct sockaddr_in6)) {
        const struct sockaddr_in6 *s = (const struct sockaddr_in6 *)a;
        if (memcmp(&s->sin6_addr, &in6addr_loopback, sizeof s->sin6_addr)) { errno = ECONNREFUSED; return -1; }
    }
    return real(fd, a, l);
}
EOF
    cc -shared -fPIC -O2 -o "$SHIM" "$DIR/lobind.c" -ldl 2>"$DIR/lobind.err" || rm -f "$SHIM"
fi
PRELOAD=
if [ -s "$SHIM" ]; then PRELOAD=$SHIM; else say "WARNING: no C compiler, FBB listens on 0.0.0.0"; fi

# --- configuration ----------------------------------------------------------
B=$DIR/fbb
rm -rf "$B"
mkdir -p "$B/conf/lang" "$B/data/oldmail" "$B/data/log" "$B/data/sat" "$B/data/wp" \
         "$B/data/docs" "$B/data/fbbdos/yapp" || exit 1
for n in 0 1 2 3 4 5 6 7 8 9; do mkdir -p "$B/data/mail/mail$n" "$B/data/binmail/mail$n"; done
cp /etc/ax25/fbb/lang/english.txt /etc/ax25/fbb/lang/english.hlp /etc/ax25/fbb/lang/english.inf \
   /etc/ax25/fbb/lang/francais.txt /etc/ax25/fbb/lang/francais.hlp /etc/ax25/fbb/lang/francais.inf \
   "$B/conf/lang/"
cp /etc/ax25/fbb/langue.sys /etc/ax25/fbb/themes.sys "$B/conf/"
L=/usr/lib/x86_64-linux-gnu/fbb
[ -d "$L" ] || L=$(dirname "$(dpkg -L fbb | grep '/fbb/tool$' | head -1)")

# The daemon runs its housekeeping (and exits) at this hour, and also at once when started within
# that hour: keep it as far from now as the day allows.
HK=$(( (10#$(date +%H) + 12) % 24 ))
cat > "$B/conf/fbb.conf" <<EOF
# test peer configuration written by start.sh
version = FBB7.0.11
callsign = QQ2BBS.#12.JNET1.JPN.AS
ssid = 0
qraloc = PM95TQ
city = Tokyo
name = Taro
sysop = QQ2SYS
data = $B/data
config = $B/conf
messages = $B/data/mail
compressed = $B/data/binmail
fbbdos = *,*,$B/data/fbbdos,*,*,*,*,*
yapp = $B/data/fbbdos/yapp
docs = $B/data/docs
pg = $L/pg
fdir = $L/filter
sdir = $L/server
tdir = $L/tool
import = $B/data/mail/mail.in
logs = OK
test = NO
fbbfwd = OK 160
fbbcomp = NO
askinfo = NO
mask = 3616
security = 0 4 59
warning = 0
housekeeping = $HK
timeout = 10 20
maxdownload = 0 0
localtime = 0
beacon = 8
scroll = 500 500 500
fwdheader = [\$c] \$\$:\$R
maxbids = 30000
lifetime = 30
zipcode = 00000
unprotoes = 500 5 P
EOF
PHEX=$(printf '%X' "$PORT")
cat > "$B/conf/port.sys" <<EOF
# FBB7.0.11 - one telnet port only (interface 9 = Linux, address = TCP port in hex)
#Ports TNCs
 1     1
#Com Interface Address Baud
 1   9         $PHEX    0
#TNC NbCh Com MultCh Pacln Maxfr NbFwd MxBloc M/P-Fwd Mode Freq
 0   0    0   0      0     0     0     0      00/01   ----  File-fwd.
 1   8    1   0      250   2     1     10     00/60   TUW   Telnet
EOF
cat > "$B/conf/passwd.sys" <<EOF
consolegeneric
QQ2SYS 63 1023 CONSOLEPASS
EOF
{ echo "01 QQ0AAA"; for i in $(seq 2 80); do printf '%02d\n' "$i"; done; } > "$B/conf/bbs.sys"
cat > "$B/conf/forward.sys" <<EOF
# forward partner QQ0AAA: no C (connect) line, so FBB never calls out;
# the partner gets its mail when it logs in (reverse forward)
A QQ0AAA
  P A
  B QQ0AAA
  F QQ0AAA
  G JPN
  G ALL
-------
EOF
printf 'TALK NO\n' > "$B/conf/cron.sys"
: > "$B/conf/reject.sys"; : > "$B/conf/swapp.sys"; : > "$B/conf/redist.sys"
printf '%s\n' "$B/data/fbbdos/readonly" > "$B/conf/protect.sys"
# messages to import (MAIL.IN, read by FBB about once a minute)
cat > "$B/mail.in.pending" <<'EOF'
SB ALL @ JPN < QQ1ABC $QQ1ABC01.001
Test bulletin one
Hello all, this is bulletin one.
Second line.
/EX
SB ALL @ JPN < QQ1ABC $QQ1ABC01.002
Test bulletin two
Bulletin two body.
/EX
SP QQ0AAA @ QQ2BBS < QQ1ABC
Personal to you
Hi Alice, private message.
73 de QQ1ABC
/EX
SB ALL @ JPN < QQ2SYS $QQ2SYS01.001
Sysop bulletin
Bulletin from the sysop.
/EX
SP QQ0AAA @ QQ0AAA < QQ1ABC
Personal routed to your PMS
Hi Alice at your own mailbox.
/EX
EOF

export FBBCONF=$B/conf/fbb.conf
# put the import file in place before the first start: the start-up reads it
mv "$B/mail.in.pending" "$B/data/mail/mail.in"

# --- first-time initialisation (answers its "Creating file ... (Y/N) ?") ----
( cd "$B/data" && yes Y 2>/dev/null | head -n 3000 | timeout 60 /usr/sbin/xfbbd -i > "$DIR/init.log" 2>&1 )
RC=$?
if [ $RC -ne 2 ]; then
    say "xfbbd -i failed (exit $RC), see $DIR/init.log"; tail -c 2000 "$DIR/init.log" >&2; exit 1
fi

# --- start the daemon -------------------------------------------------------
# started detached (own session) through python so that the PID is xfbbd's own;
# a library preloaded by the caller (a shifted clock) stays preloaded
PID=$(cd "$B/data" && LD_PRELOAD="$PRELOAD${LD_PRELOAD:+ $LD_PRELOAD}" python3 -c '
import os, sys
log = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
pid = os.fork()
if pid == 0:
    os.setsid()
    nul = os.open("/dev/null", os.O_RDONLY)
    os.dup2(nul, 0); os.dup2(log, 1); os.dup2(log, 2)
    os.execv("/usr/sbin/xfbbd", ["/usr/sbin/xfbbd", "-v", "-p", sys.argv[2]])
print(pid)' "$LOG" "$CPORT")
echo "$PID" > "$PIDFILE"

probe() {
python3 - "$PORT" <<'EOF'
import socket, sys, time
try:
    s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2)
    s.settimeout(3)
    d = b""
    end = time.time() + 3
    while b"Callsign :" not in d and time.time() < end:
        c = s.recv(4096)
        if not c:
            break
        d += c
    s.close()
    sys.exit(0 if b"Callsign :" in d else 1)
except OSError:
    sys.exit(1)
EOF
}
# A loaded machine (CI may have two slow cores) can take a while before the
# port listens: wait up to START_WAIT seconds (default 120).
ok=0
deadline=$(( $(date +%s) + ${START_WAIT:-120} ))
while [ "$(date +%s)" -lt "$deadline" ]; do
    if ! kill -0 "$PID" 2>/dev/null; then say "daemon died, see $LOG"; tail -c 2000 "$LOG" >&2; rm -f "$PIDFILE"; exit 1; fi
    if [ "$(stat -c %s "$LOG" 2>/dev/null || echo 0)" -gt 20000000 ]; then say "daemon log runs away, stopping"; kill "$PID"; rm -f "$PIDFILE"; exit 1; fi
    if probe; then ok=1; break; fi
    sleep 0.5
done
[ $ok = 1 ] || { say "telnet port $PORT does not answer"; kill "$PID"; rm -f "$PIDFILE"; exit 1; }

# --- users, through the sysop console (xfbbC) -------------------------------
python3 - "$CPORT" > "$DIR/console.log" 2>&1 <<'EOF'
import os, select, subprocess, sys, time
cport = sys.argv[1]
p = subprocess.Popen(["xfbbC", "-c", "-r", "-h", "127.0.0.1", "-p", cport,
                      "-i", "QQ2SYS", "-w", "CONSOLEPASS"],
                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
buf = b""
def wait(pat, secs=10):
    global buf
    end = time.time() + secs
    while pat.encode() not in buf:
        if time.time() > end:
            sys.stdout.write("TIMEOUT waiting for %r\n" % pat)
            return False
        r, _, _ = select.select([p.stdout], [], [], 0.2)
        if r:
            d = os.read(p.stdout.fileno(), 65536)
            if not d:
                return False
            sys.stdout.write(d.decode("latin-1")); sys.stdout.flush()
            buf += d
    seen = buf
    buf = b""
    return seen
def send(line):
    global buf
    buf = b""
    p.stdin.write(line.encode() + b"\n"); p.stdin.flush()
PROMPT = "(H for help) >"
EDIT = "zip code. >"
ok = bool(wait(PROMPT, 20))
users = [("QQ0AAA", "PASSAAA", "Alice", []),
         ("QQ1ABC", "PASSABC", "Bob", []),
         ("QQ2SYS", "PASSSYS", "Taro", ["S"])]
for call, pw, name, flags in users:
    send("EU " + call)
    seen = wait("(Y/N) ?")
    ok = ok and bool(seen)
    # new user: "... unknown callsign. Create it (Y/N) ?"  -> Y
    # existing user (the sysop is created by the console login itself):
    # the record is shown, then "Delete CALL (Y/N) ?"     -> N
    if seen and b"Delete" in seen:
        send("N")
        ok = ok and bool(wait(EDIT))
    else:
        send("Y")
        ok = ok and bool(wait(EDIT))
    for cmd in ["M", "W " + pw, "N " + name, "H QQ2BBS"] + flags:
        send(cmd)
        ok = ok and bool(wait(EDIT))
    send("")
    ok = ok and bool(wait(PROMPT))
p.stdin.close()
try:
    p.wait(timeout=3)
except subprocess.TimeoutExpired:
    p.terminate()
    p.wait(timeout=3)
sys.exit(0 if ok else 1)
EOF
[ $? -eq 0 ] || { say "user creation through the console failed, see $DIR/console.log"; kill "$PID"; rm -f "$PIDFILE"; exit 1; }

# --- messages: MAIL.IN import (read at start-up, else about once a minute) -
for i in $(seq 1 100); do
    [ -f "$B/data/mail/mail.in" ] || break
    kill -0 "$PID" 2>/dev/null || break
    sleep 1
done
if [ -f "$B/data/mail/mail.in" ]; then
    say "WARNING: mail.in not imported within 100 s"
fi
kill -0 "$PID" 2>/dev/null || { say "daemon died, see $LOG"; rm -f "$PIDFILE"; exit 1; }
say "QQ2BBS up on 127.0.0.1:$PORT (console 127.0.0.1:$CPORT), pid $PID"
echo "$PID"
