#!/bin/bash
# Every combination of the run options -a -t -w -n, each with its standard
# input from /dev/null, from a pipe, and on a terminal (tmux): the station is
# left alone for SECONDS (default 10) after a settle of 3 s, then sent SIGTERM.
# Prints per run the share of one core it used over those seconds (utime +
# stime from /proc/PID/stat), the time from SIGTERM to its exit and its exit
# code ("ended" when it had ended by itself before the signal, as a timer run
# with nothing to do does).
#   bench/idle_cpu.sh [SECONDS]   (ZABU=path runs that program instead of a
#                                  release build; JOBS=n runs at once, default 8)
set -e
cd "$(dirname "$0")/.."
top=$(pwd)
seconds=${1:-10}
settle=3
jobs=${JOBS:-8}
if [ -z "$ZABU" ]; then
    mkdir -p build
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >build/idle_cpu.log 2>&1 &&
        cmake --build build/release -j8 --target zabu >>build/idle_cpu.log 2>&1 ||
        { cat build/idle_cpu.log >&2; exit 1; }
    ZABU=$top/build/release/app/zabu
fi
command -v tmux >/dev/null || { echo "tmux is needed for the terminal runs" >&2; exit 1; }
work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT INT TERM

# One quiet station: a TNC that says nothing on its own, no schedule.
station() {
    mkdir -p "$1/MAIL"
    printf '{"mycall": "QQ0AAA", "tnc": {"banner": false}}' >"$1/S.json"
    printf '%s\r\n' "[personal]" "@MYCALL=QQ0AAA" "[file]" '@FOLDER-DIR=MAIL\' \
        '@SYSTEM-DIR=A:\' '@TEMP-DIR=A:\' "[folder]" "@EXPIRE=OFF" "[header]" "[download]" \
        "[upload]" "[mailbox]" "[forward]" "[homebbs]" "@HOMEBBS=QQ2BBS" "[tnc]" "[log]" \
        "[friend]" "[system]" "@SCREEN-SAVER-INTERVAL=0" "[select-message]" \
        "[forward-identification]" "[distribution]" "[distribution-swap]" "[access]" \
        "[atl-home]" "[port-a]" "@TNC=TNC2" "@DCD=1" \
        "@DEVICE=exec:python3 $top/tests/peer/zabupeer.py --tnc --scenario S.json" \
        >"$1/ZABU.CFG"
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo -1; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# run NAME INPUT OPTIONS...: one line of results into $work/NAME.txt
run() {
    set +e
    local name=$1 input=$2
    shift 2
    local dir=$work/$name pid code="" tmux="tmux -L idle-$name"
    station "$dir"
    cd "$dir"
    case $input in
    null)
        "$ZABU" "$@" </dev/null >out.txt 2>&1 &
        pid=$!
        ;;
    pipe)
        sleep $((settle + seconds + 30)) | "$ZABU" "$@" >out.txt 2>&1 &
        pid=$!
        ;;
    tty)
        $tmux new-session -d -x 80 -y 25 "export TERM=tmux-256color LC_ALL=C.UTF-8; $ZABU $*; echo EXIT=\$?; sleep 600"
        local shell_pid
        shell_pid=$($tmux display-message -p '#{pane_pid}')
        for _ in $(seq 50); do
            pid=$(awk '{print $1}' "/proc/$shell_pid/task/$shell_pid/children" 2>/dev/null)
            [ -n "$pid" ] && break
            sleep 0.1
        done
        ;;
    esac
    sleep "$settle"
    local t0 t1 state
    t0=$(ticks "$pid")
    sleep "$seconds"
    t1=$(ticks "$pid")
    local cpu="-" took="-"
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || echo gone)
    if [ "$t0" -ge 0 ] && [ "$t1" -ge 0 ] && [ "$state" != Z ] && [ "$state" != gone ]; then
        cpu=$(awk -v d=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
            'BEGIN { printf "%.2f", d / hz / s * 100 }')
        local sent
        sent=$(now_ms)
        kill -TERM "$pid"
        for _ in $(seq 1000); do
            kill -0 "$pid" 2>/dev/null || break
            state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)
            [ "$state" = Z ] && break
            sleep 0.01
        done
        took=$(($(now_ms) - sent))
        if kill -0 "$pid" 2>/dev/null && [ "$state" != Z ]; then
            took=">10000"
            kill -KILL "$pid" 2>/dev/null || true
        fi
    else
        took="ended"
    fi
    if [ "$input" = tty ]; then
        sleep 0.3
        code=$($tmux capture-pane -p | sed -n 's/.*EXIT=\([0-9]*\).*/\1/p' | head -1)
        $tmux kill-server 2>/dev/null || true
    else
        wait "$pid" 2>/dev/null && code=0 || code=$?
    fi
    printf '%-14s %-5s %8s %10s %5s\n' "${*:-(none)}" "$input" "$cpu" "$took" "${code:--}" \
        >"$work/$name.txt"
}

combos=()
for a in "" -a; do for t in "" -t; do for w in "" -w; do for n in "" -n; do
    combos+=("$(printf '%s ' $a $t $w $n | sed 's/ *$//')")
done; done; done; done

names=()
i=0
for c in "${combos[@]}"; do
    for input in null pipe tty; do
        name=r$i
        i=$((i + 1))
        names+=("$name")
        # shellcheck disable=SC2086
        run "$name" "$input" $c &
        if [ $((i % jobs)) -eq 0 ]; then wait; fi
    done
done
wait
printf '%-14s %-5s %8s %10s %5s\n' options stdin "cpu %" "exit ms" code
for name in "${names[@]}"; do cat "$work/$name.txt"; done
