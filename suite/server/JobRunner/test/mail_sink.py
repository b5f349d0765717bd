#!/usr/bin/python3
"""A mail sink on loopback for the runner's tests: every message it receives
is written whole into FOLDER (one file each, numbered in order). It prints
"mail-sink: listening on PORT" once it accepts mail and ends on SIGTERM.

mail_sink.py FOLDER [--hold] [--refuse FILE] [--drop N] [--max-size BYTES]
  --hold           keep each message and then never answer, as a relay that
                   has taken a mail when its sender dies;
  --refuse FILE    refuse (550) the recipients listed in FILE, one a line,
                   read at each recipient, so a test changes it as it goes;
  --drop N         cut the connection in the middle of each of the first N
                   messages, once its first line has come (nothing kept);
  --max-size BYTES refuse a message over BYTES for its size (552 5.3.4)."""

import argparse
import asyncio
import os
import signal
import socket
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP


class Cutting(SMTP):
    """An SMTP conversation that cuts the connection in the middle of a message
    while its handler has drops left."""

    async def smtp_DATA(self, arg):
        if self.envelope.rcpt_tos and not arg and self.event_handler.take_drop():
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await self._reader.readuntil(b"\r\n")
            self.transport.close()
            return
        await super().smtp_DATA(arg)


class CuttingController(Controller):
    def factory(self):
        return Cutting(self.handler, **self.SMTP_kwargs)


class Keep:
    def __init__(self, options):
        self.folder = options.folder
        self.hold = options.hold
        self.refuse = options.refuse
        self.drops = options.drop
        self.max_size = options.max_size
        self.count = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, smtp_state, envelope, address, rcpt_options):
        if self.refuse and os.path.exists(self.refuse):
            with open(self.refuse) as listed:
                if address in (line.strip() for line in listed):
                    return "550 5.1.1 <%s>: mailbox unavailable" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    def take_drop(self):
        with self.lock:
            drop = self.drops > 0
            self.drops -= 1 if drop else 0
        return drop

    async def handle_DATA(self, server, client, envelope):
        if self.max_size and len(envelope.original_content) > self.max_size:
            return "552 5.3.4 Message too big for system"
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
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--hold", action="store_true")
    parser.add_argument("--refuse")
    parser.add_argument("--drop", type=int, default=0)
    parser.add_argument("--max-size", type=int, default=0)
    options = parser.parse_args()
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    controller = CuttingController(Keep(options), hostname="127.0.0.1", port=port,
                                   data_size_limit=64 << 20)
    controller.start()
    print("mail-sink: listening on %d" % port, flush=True)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    done.wait()
    controller.stop()


if __name__ == "__main__":
    main()
