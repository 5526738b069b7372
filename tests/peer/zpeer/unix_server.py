"""A Unix-socket server at a path of its own: a stale socket file is replaced when it starts, and
the file goes with it when it closes."""

import asyncio
import os


async def unix_server_start(handler, path):
    if os.path.exists(path):
        os.unlink(path)
    return await asyncio.start_unix_server(handler, path)


def unix_server_close(server, path):
    """Closes server (None when it never started) and removes its socket file."""
    if server is None:
        return
    server.close()
    try:
        os.unlink(path)
    except OSError:
        pass
