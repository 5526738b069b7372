"""Security-ID challenge and response over a shared table of 10000 random words."""

import random
import re
import struct

from .wire import dec

SEPARATORS = "+=-*/ ,"


def load_table(path):
    with open(path, "rb") as handle:
        data = handle.read(20000)
    return list(struct.unpack("<%dH" % (len(data) // 2), data))


def write_table(path, seed=1):
    rng = random.Random(seed)
    with open(path, "wb") as handle:
        handle.write(struct.pack("<10000H", *(rng.randrange(65536) for _ in range(10000))))


def line_of(numbers, rng):
    return "".join("%u%s" % (n, rng.choice(SEPARATORS)) for n in numbers)


def numbers_of(line):
    return [int(p) for p in re.split(r"[+=\-*/ ,.]", line) if p.isdigit()][:10]


async def challenge(io, table, timeout, rng=None):
    """Called side: five lines of positions, then up to five answers; True when one matches."""
    rng = rng or random.Random()
    sets = [[rng.randrange(10000) for _ in range(10)] for _ in range(5)]
    io.send_lines([line_of(s, rng) for s in sets])
    passed = False
    # all five lines are taken even after a match, so the decoys after it are not read as commands
    for _ in range(5):
        answer = numbers_of(dec(await io.readline(timeout)))
        passed = passed or any(answer == [table[p] for p in s] for s in sets)
    return passed


async def respond(io, table, timeout, rng=None):
    """Calling side: read five challenge lines and answer one of them among four decoys."""
    rng = rng or random.Random()
    sets = []
    while len(sets) < 5:
        numbers = numbers_of(dec(await io.readline(timeout)))
        if len(numbers) == 10:
            sets.append(numbers)
    chosen = rng.choice(sets)
    right = rng.randrange(5)
    lines = []
    for index in range(5):
        words = [table[p % 10000] for p in chosen] if index == right else [rng.randrange(65536) for _ in range(10)]
        lines.append(line_of(words, rng))
    io.send_lines(lines)
