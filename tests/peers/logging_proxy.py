#!/usr/bin/env python3
"""A logging HTTP proxy for the browser checks: listens on ADDRESS:PORT, appends each request
line ("GET http://host:port/path HTTP/1.1") to LOG, and relays the request to its origin.

Usage: logging_proxy.py ADDRESS PORT LOG
Prints "ready" once it listens, then serves until killed.
"""
import http.server
import socketserver
import sys
import urllib.request


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(sys.argv[3], "a") as log:
            log.write(self.requestline + "\n")
        try:
            opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
            with opener.open(self.path, timeout=20) as reply:
                body = reply.read()
                status = reply.status
                kind = reply.headers.get("Content-Type", "text/html")
        except Exception as error:  # the origin's failure, as the browser would see it
            body = str(error).encode()
            status = 502
            kind = "text/plain"
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


if __name__ == "__main__":
    server = Server((sys.argv[1], int(sys.argv[2])), Handler)
    print("ready", flush=True)
    server.serve_forever()
