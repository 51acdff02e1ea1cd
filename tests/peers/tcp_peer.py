#!/usr/bin/env python3
"""A TCP peer on 127.0.0.1 for socket tests.

Prints its port on the first line, then serves one connection in the given mode:
  greet  send "hello" and close in order
  reset  send "hello" and abort the connection (RST)
  echo   send back whatever arrives until the client closes
It exits after that connection, or after 30 s without one.
"""
import socket
import struct
import sys


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else "greet"
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(30)
    print(listener.getsockname()[1], flush=True)
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        return 1
    conn.settimeout(30)
    if mode in ("greet", "reset"):
        conn.sendall(b"hello")
        if mode == "reset":
            # Wait until the client has read the greeting, then abort.
            conn.recv(1)
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()
    elif mode == "echo":
        while True:
            data = conn.recv(65536)
            if not data:
                break
            conn.sendall(data)
        conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
