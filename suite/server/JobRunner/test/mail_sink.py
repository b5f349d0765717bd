#!/usr/bin/python3
"""A mail sink on loopback for the runner's tests: every message it receives
is written whole into FOLDER (one file each, numbered in order). It prints
"mail-sink: listening on PORT" once it accepts mail and ends on SIGTERM.

mail_sink.py FOLDER [--hold]: with --hold it keeps each message and then
never answers, as a relay that has taken a mail when its sender dies."""

import asyncio
import os
import signal
import socket
import sys
import threading

from aiosmtpd.controller import Controller


class Keep:
    def __init__(self, folder, hold):
        self.folder = folder
        self.hold = hold
        self.count = 0
        self.lock = threading.Lock()

    async def handle_DATA(self, server, client, envelope):
        with self.lock:
            self.count += 1
            name = "%s/%04d.eml" % (self.folder, self.count)
        # Whole or not at all under its name, for a test that waits for it.
        with open(name + ".part", "wb") as out:
            out.write(("X-Envelope-To: %s\r\n" % ",".join(envelope.rcpt_tos)).encode())
            out.write(envelope.original_content)
        os.rename(name + ".part", name)
        if self.hold:
            await asyncio.Event().wait()
        return "250 kept"


def main():
    folder = sys.argv[1]
    hold = sys.argv[2:] == ["--hold"]
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    controller = Controller(Keep(folder, hold), hostname="127.0.0.1", port=port)
    controller.start()
    print("mail-sink: listening on %d" % port, flush=True)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    done.wait()
    controller.stop()


if __name__ == "__main__":
    main()
