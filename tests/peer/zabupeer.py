#!/usr/bin/env python3
"""Test peer for the station: a TNC2 emulator with simulated BBSs and stations behind it.

Line modes (pick one; stdio is the default):
  --stdio            the line is this program's stdin/stdout (for exec: devices)
  --pty              open a pty; prints "pty /dev/pts/N" on stdout
  --tcp PORT         listen on 127.0.0.1:PORT (0 = any); prints "tcp 127.0.0.1 PORT" on stdout
Far end:
  --tnc              TNC2 command mode on the line (default)
  --direct CALL      no TNC: the scenario's BBS CALL speaks straight on the line
See README.md for the scenario file.
"""

import argparse
import asyncio
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from zpeer.peer import Peer, load_scenario  # noqa: E402


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="zabupeer.py", description=__doc__.splitlines()[0])
    line = parser.add_mutually_exclusive_group()
    line.add_argument("--stdio", dest="line", action="store_const", const="stdio",
                      help="the line is stdin/stdout (default)")
    line.add_argument("--pty", dest="line", action="store_const", const="pty",
                      help="open a pty and print its slave path")
    line.add_argument("--tcp", dest="port", type=int, metavar="PORT",
                      help="listen on 127.0.0.1:PORT (0: any) and print the port")
    far = parser.add_mutually_exclusive_group()
    far.add_argument("--tnc", action="store_true", help="TNC2 command mode on the line (default)")
    far.add_argument("--direct", metavar="CALL", help="direct line to the scenario's BBS CALL")
    parser.add_argument("--scenario", metavar="FILE", help="scenario file (JSON)")
    parser.add_argument("--mycall", metavar="CALL", help="the TNC's own callsign (else the scenario's mycall)")
    parser.add_argument("--channel", metavar="PATH", help="Unix socket of a channel shared with other instances")
    parser.add_argument("--control", metavar="PATH", help="Unix socket to fire events and query state (JSON lines)")
    parser.add_argument("--transcript", metavar="FILE", help="append a JSON-lines record of the traffic")
    parser.add_argument("--info-file", metavar="FILE", help="also write the ready/pty/tcp line to FILE")
    parser.add_argument("--exit-after", type=float, metavar="SECONDS", help="stop after this long")
    args = parser.parse_args(argv)
    if args.port is not None:
        args.line = "tcp"
    args.line = args.line or "stdio"
    return args


async def main(argv):
    args = parse_args(argv)
    if args.line == "stdio" and os.isatty(2):
        # an exec: child shares the station's terminal; a stray message would garble its screen
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 2)
    scenario = load_scenario(args.scenario)
    peer = Peer(scenario, args)
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        loop.add_signal_handler(sig, peer.stop)
    await peer.start()
    try:
        await peer.done
    finally:
        peer.close()


if __name__ == "__main__":
    try:
        asyncio.run(main(sys.argv[1:]))
    except KeyboardInterrupt:
        pass
