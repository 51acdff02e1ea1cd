#!/usr/bin/env python3
"""Uploads a file with python requests through an HTTP proxy, as a chunked body.

Usage: chunked_upload.py PROXY URL BODY_FILE ANSWER_FILE PIECE_SIZES

requests sends a body given as a generator with Transfer-Encoding: chunked, one chunk per piece
the generator yields. PIECE_SIZES is a comma-separated list of piece sizes, used in turn until
the file is sent ("1,3,7" gives pieces of 1, 3, 7, 1, 3, 7, ... bytes). The answer's body is
written to ANSWER_FILE; the answer's status code is printed, and the exit code is 0 for 200.
"""
import sys

import requests


def pieces(data, sizes):
    at = 0
    turn = 0
    while at < len(data):
        size = sizes[turn % len(sizes)]
        yield data[at:at + size]
        at += size
        turn += 1


def main():
    proxy, url, body_file, answer_file, sizes = sys.argv[1:6]
    with open(body_file, "rb") as f:
        data = f.read()
    session = requests.Session()
    # The test's proxy only, whatever the environment says.
    session.trust_env = False
    answer = session.post(url, data=pieces(data, [int(s) for s in sizes.split(",")]),
                          proxies={"http": "http://" + proxy}, timeout=120)
    with open(answer_file, "wb") as f:
        f.write(answer.content)
    print(answer.status_code)
    return 0 if answer.status_code == 200 else 1


if __name__ == "__main__":
    sys.exit(main())
