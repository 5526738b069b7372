#!/usr/bin/env python3
"""The radio channel between two Direwolf instances, one direction.

Direwolf "plays" each transmission into a named pipe (ALSA's file plugin, as
fast as it can write); this relay reads that pipe and writes the samples on to
the other Direwolf's stdin at the real sample rate, with silence in between,
so the receiver hears the frame in real time and its carrier detect drops
after it.

usage: relay.py SRC DST [--rate 48000] [--gain 0.25] [--drop P --seed N]
  --gain  Direwolf's own output is far too loud for its input; 0.25 is about right
  --drop  probability of losing a whole transmission (a burst after 50 ms of quiet)
Ends on SIGTERM/SIGINT or when the reader of DST goes away.
"""
import argparse
import array
import os
import random
import select
import signal
import sys
import time

TICK = 0.01  # seconds of audio per write


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("src")
    ap.add_argument("dst")
    ap.add_argument("--rate", type=int, default=48000)
    ap.add_argument("--gain", type=float, default=0.25)
    ap.add_argument("--drop", type=float, default=0.0)
    ap.add_argument("--seed", type=int, default=None)
    args = ap.parse_args()

    stopping = []
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stopping.append(sig))
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    # Read-write: the pipe then never blocks the open and never reads EOF
    # when Direwolf closes and opens it again.
    src = os.open(args.src, os.O_RDWR | os.O_NONBLOCK)
    dst = os.open(args.dst, os.O_WRONLY)  # waits for Direwolf to open its stdin
    block = int(args.rate * TICK) * 2     # 16-bit mono
    quiet = bytes(block)
    pending = bytearray()
    odd = b""
    rng = random.Random(args.seed)
    last_audio = 0.0
    losing = False
    bursts = lost = 0
    due = time.monotonic()

    def louder(data):
        samples = array.array("h", data)
        for i, v in enumerate(samples):
            samples[i] = max(-32768, min(32767, int(v * args.gain)))
        return samples.tobytes()

    while not stopping:
        while select.select([src], [], [], 0)[0]:
            try:
                data = os.read(src, 65536)
            except BlockingIOError:
                break
            if not data:
                break
            now = time.monotonic()
            if now - last_audio >= 0.05:
                bursts += 1
                losing = args.drop > 0 and rng.random() < args.drop
                lost += losing
            last_audio = now
            data = odd + data
            cut = len(data) & ~1
            odd = data[cut:]
            if not losing:
                pending += louder(data[:cut])
        n = min(len(pending), block) & ~1
        out = bytes(pending[:n]) + quiet[n:]
        del pending[:n]
        try:
            os.write(dst, out)
        except OSError:
            break
        due += TICK
        wait = due - time.monotonic()
        if wait > 0:
            select.select([], [], [], wait)
        elif wait < -1.0:
            due = time.monotonic()  # far behind (a stopped process): start over
    sys.stderr.write("relay %s -> %s: %d transmissions, %d lost\n" % (args.src, args.dst, bursts, lost))


if __name__ == "__main__":
    main()
