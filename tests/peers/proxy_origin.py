#!/usr/bin/env python3
"""Origin hosts for the local proxy's tests, on 127.0.0.1 unless told otherwise.

Usage: proxy_origin.py DIRECTORY [HTTP_LISTENERS [ADDRESS]]

Starts HTTP_LISTENERS (default 2) HTTP/1.1 servers, which keep connections open, and one TCP
echo service, each on a port of the system's choice of ADDRESS (default 127.0.0.1), and prints
their ports on the first line ("HTTP1 HTTP2 ... ECHO"). Every HTTP server serves the files of DIRECTORY and
  GET  /whoami    its own port
  GET  /headers   the request line and header lines exactly as they arrived
  GET  /chunked/NAME   the file NAME in chunks of 1000 bytes (Transfer-Encoding: chunked)
  GET  /toclose/NAME   the file NAME without a length, then the connection closed
  POST /echo      the request body, byte for byte; a chunked body is taken apart strictly
                  (400 for any fault of its framing) and answered with its data
Every request's header block is also appended to DIRECTORY/requests.log. Serves until killed,
or until the test that started it is gone.
"""
import functools
import http.server
import os
import socket
import socketserver
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def _record(self):
        raw = self.requestline + "\r\n" + str(self.headers)
        with self.server.log_lock:
            with open(os.path.join(self.directory, "requests.log"), "a") as log:
                log.write(raw)
        return raw

    def _answer(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _file(self, name):
        with open(os.path.join(self.directory, os.path.basename(name)), "rb") as f:
            return f.read()

    def do_GET(self):
        raw = self._record()
        if self.path == "/whoami":
            self._answer(str(self.server.server_address[1]).encode())
        elif self.path == "/headers":
            self._answer(raw.encode("latin-1"))
        elif self.path.startswith("/chunked/"):
            body = self._file(self.path[len("/chunked/"):])
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for at in range(0, len(body), 1000):
                piece = body[at:at + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\nX-Trailer: yes\r\n\r\n")
        elif self.path.startswith("/toclose/"):
            body = self._file(self.path[len("/toclose/"):])
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
        else:
            super().do_GET()

    def _read_line(self):
        line = self.rfile.readline(65537)
        if not line.endswith(b"\r\n"):
            raise ValueError("line without CRLF")
        return line[:-2]

    def _read_chunked(self):
        """The data of a chunked body; ValueError for any fault of its framing."""
        body = bytearray()
        while True:
            size_text = self._read_line().split(b";", 1)[0].strip()
            if not size_text or any(c not in b"0123456789abcdefABCDEF" for c in size_text):
                raise ValueError("bad chunk size %r" % size_text)
            size = int(size_text, 16)
            if size == 0:
                break
            data = self.rfile.read(size)
            if len(data) != size:
                raise ValueError("chunk cut short")
            body += data
            if self._read_line() != b"":
                raise ValueError("chunk longer than its size")
        while self._read_line() != b"":
            pass  # trailer lines
        return bytes(body)

    def do_HEAD(self):
        self._record()
        super().do_HEAD()

    def do_POST(self):
        self._record()
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            try:
                body = self._read_chunked()
            except ValueError as fault:
                self.send_error(400, str(fault))
                self.close_connection = True
                return
            self._answer(body)
            return
        length = int(self.headers.get("Content-Length", "0"))
        body = b""
        while len(body) < length:
            chunk = self.rfile.read(length - len(body))
            if not chunk:
                break
            body += chunk
        self._answer(body)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128


class Echo(socketserver.BaseRequestHandler):
    def handle(self):
        while True:
            data = self.request.recv(65536)
            if not data:
                break
            self.request.sendall(data)


class EchoServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    directory = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    address = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"
    lock = threading.Lock()
    servers = []
    for _ in range(count):
        server = Server((address, 0), functools.partial(Handler, directory=directory))
        server.log_lock = lock
        servers.append(server)
    echo = EchoServer((address, 0), Echo)
    ports = [s.server_address[1] for s in servers] + [echo.server_address[1]]
    for s in servers + [echo]:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print(" ".join(str(p) for p in ports), flush=True)
    # A test killed by its time limit cannot stop its peers; they end with it.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)


if __name__ == "__main__":
    main()
