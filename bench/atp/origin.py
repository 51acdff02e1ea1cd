#!/usr/bin/env python3
"""The benchmark's origin server: serves the files of one folder over HTTP on 127.0.0.1.

Every answer is HTTP/1.0 with Content-Length and "Connection: close", and the connection is
closed once the body has been sent, so each request costs the proxies a fresh origin
connection. One event loop serves every client, which keeps the origin well ahead of 50
concurrent clients (a thread per connection would make the origin the bottleneck of the
request-rate figure). Small files are sent from memory; large ones with sendfile, so that the
origin is not what limits the bulk throughput figures.

A request may name the file in origin form ("/page10k") or absolute form
("http://127.0.0.1:PORT/page10k"); header lines are read up to the blank line and otherwise
ignored, the relay's own marker line included.

Usage: origin.py DIR PORTFILE [ADDRESS [CONGESTION]]  -- listens on a free port of ADDRESS
(127.0.0.1 when none is given) and writes its number to PORTFILE. CONGESTION names the kernel's
congestion control for every connection (set on the listener, which its connections inherit;
root may name any algorithm the kernel has, where a namespace's default may only be one of the
algorithms allowed to everyone).
"""
import asyncio
import os
import socket
import sys

MAX_HEAD = 64 * 1024
IN_MEMORY = 64 * 1024


def load(folder):
    """Path -> bytes for small files, path -> (file name, size) for large ones."""
    files = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        size = os.path.getsize(path)
        if size <= IN_MEMORY:
            with open(path, "rb") as f:
                files["/" + name] = f.read()
        else:
            files["/" + name] = (path, size)
    return files


def target_path(target):
    if target.startswith("http://"):
        slash = target.find("/", len("http://"))
        target = target[slash:] if slash >= 0 else "/"
    return target.split("?", 1)[0]


def head_of(status, reason, length):
    return (f"HTTP/1.0 {status} {reason}\r\nContent-Type: application/octet-stream\r\n"
            f"Content-Length: {length}\r\nConnection: close\r\n\r\n").encode("ascii")


def answer(status, reason, body):
    return head_of(status, reason, len(body)), body


class Origin(asyncio.Protocol):
    def __init__(self, files):
        self.files = files
        self.buffer = b""
        self.transport = None

    def connection_made(self, transport):
        self.transport = transport

    def data_received(self, data):
        if self.buffer is None:
            return  # already answered: the rest of the request is not read
        self.buffer += data
        end = self.buffer.find(b"\r\n\r\n")
        if end < 0:
            if len(self.buffer) > MAX_HEAD:
                self.send(*answer(431, "Request Header Fields Too Large", b""))
            return
        words = self.buffer[:self.buffer.find(b"\r\n")].decode("latin-1").split()
        self.buffer = None
        if len(words) != 3 or words[0] not in ("GET", "HEAD"):
            self.send(*answer(400, "Bad Request", b""))
            return
        body = self.files.get(target_path(words[1]))
        if body is None:
            self.send(*answer(404, "Not Found", b""))
            return
        if isinstance(body, tuple):
            path, size = body
            if words[0] == "GET":
                asyncio.get_running_loop().create_task(self.send_file(path, size))
            else:
                self.send(head_of(200, "OK", size), b"")
            return
        head, body = answer(200, "OK", body)
        self.send(head, body if words[0] == "GET" else b"")

    async def send_file(self, path, size):
        self.transport.write(head_of(200, "OK", size))
        try:
            with open(path, "rb") as f:
                await asyncio.get_running_loop().sendfile(self.transport, f)
        except (ConnectionError, RuntimeError):
            self.transport.abort()
            return
        self.transport.close()

    def send(self, head, body):
        self.buffer = None
        self.transport.write(head)
        if body:
            self.transport.write(body)
        # close() waits until everything written has been sent.
        self.transport.close()


async def main(folder, port_file, address, congestion):
    files = load(folder)
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if congestion:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_CONGESTION, congestion.encode())
    sock.bind((address, 0))
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: Origin(files), sock=sock, backlog=1024)
    temp = port_file + ".tmp"
    with open(temp, "w") as f:
        f.write(str(sock.getsockname()[1]))
    os.rename(temp, port_file)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4, 5):
        sys.exit("usage: origin.py DIR PORTFILE [ADDRESS [CONGESTION]]")
    arguments = sys.argv[1:] + [None] * (5 - len(sys.argv))
    try:
        asyncio.run(main(arguments[0], arguments[1], arguments[2] or "127.0.0.1", arguments[3]))
    except KeyboardInterrupt:
        pass
