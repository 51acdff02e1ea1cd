#!/usr/bin/env python3
"""Checks that linkemu does what it is set to: one-way delay and rate within 5% of the settings
on each benchmark profile, and loss, bursty loss, duplication and reordering near their
probabilities. Run as root; every packet stays between namespaces that this script makes.

Delay: small UDP probes, one at a time, each way; the one-way time less the probe's own
serialisation is compared with the set delay (the median of the probes). Rate: a burst of
full-size datagrams (1500 IP bytes) that fits the queue; the rate is the IP bytes that arrived
after the first one over the time from the first arrival to the last. Loss: 20000 datagrams
through a link with no rate or delay; each probability is compared with what arrived, within
three standard errors (five for bursty loss, whose draws are not independent) or 10%; for
bursty loss the channel is stepped once per datagram, and the mean run of consecutive losses
is compared with the mean bad spell (1/ge_r when the bad state loses everything), within 15%.

Usage: check.py [PROFILE ...]   (A, B, C; all three when none is named)
The emulator is build-release/bin/linkemu unless LINKEMU_BIN names another (see linkemu.sh).
"""
import ctypes
import math
import os
import socket
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "atp"))
from profiles import PROFILES  # noqa: E402

CLONE_NEWNET = 0x40000000
libc = ctypes.CDLL(None, use_errno=True)
IP_UDP = 28
failures = []


def link(name, *options):
    subprocess.run(["bash", os.path.join(HERE, "linkemu.sh"), "up", name, *options], check=True)


def unlink(name):
    subprocess.run(["bash", os.path.join(HERE, "linkemu.sh"), "down", name], check=True,
                   stderr=subprocess.DEVNULL)


def socket_in(netns, address):
    """A UDP socket bound to address:0 inside the namespace netns."""
    own = os.open("/proc/self/ns/net", os.O_RDONLY)
    target = os.open("/run/netns/" + netns, os.O_RDONLY)
    try:
        if libc.setns(target, CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), "setns " + netns)
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
        s.bind((address, 0))
    finally:
        libc.setns(own, CLONE_NEWNET)
        os.close(own)
        os.close(target)
    return s


def judge(what, measured, expected, tolerance, unit):
    error = (measured - expected) / expected if expected else 0.0
    ok = abs(error) <= tolerance
    if not ok:
        failures.append(what)
    print(f"  {'ok  ' if ok else 'FAIL'} {what:38s} set {expected:10.3f} {unit:6s} "
          f"measured {measured:10.3f}  ({error * 100:+.2f}%, limit {tolerance * 100:.0f}%)")


def receive_all(s, count, idle):
    """(arrival time, payload) of up to count datagrams, stopping after idle seconds of quiet."""
    got = []
    s.settimeout(idle)
    while len(got) < count:
        try:
            data = s.recv(65536)
        except socket.timeout:
            break
        got.append((time.monotonic_ns(), data))
    return got


def check_delay(sender, receiver, rate, delay_ms, label):
    size = 64
    serialise = (size + IP_UDP) * 8 / rate * 1000
    samples = []
    for i in range(9):
        stamp = time.monotonic_ns()
        sender.sendto(stamp.to_bytes(8, "big") + bytes(size - 8), receiver.getsockname())
        got = receive_all(receiver, 1, delay_ms / 1000 * 3 + 2)
        if got:
            samples.append((got[0][0] - int.from_bytes(got[0][1][:8], "big")) / 1e6 - serialise)
    if len(samples) < 5:
        failures.append(label + " delay")
        print(f"  FAIL {label} delay: {len(samples)} of 9 probes arrived")
        return
    judge(f"{label} one-way delay (median of {len(samples)})", statistics.median(samples),
          delay_ms, 0.05, "ms")


def check_rate(sender, receiver, rate, limit, label):
    count = max(8, min(limit - 2, int(rate * 6 / 12000)))
    payload = bytes(1500 - IP_UDP)
    result = []
    thread = threading.Thread(target=lambda: result.extend(
        receive_all(receiver, count, 1500 * 8 / rate + 3)))
    thread.start()
    for _ in range(count):
        sender.sendto(payload, receiver.getsockname())
    thread.join()
    if len(result) < count:
        failures.append(label + " rate")
        print(f"  FAIL {label} rate: {len(result)} of {count} datagrams arrived")
        return
    seconds = (result[-1][0] - result[0][0]) / 1e9
    judge(f"{label} rate ({count} x 1500 B)", (count - 1) * 1500 * 8 / seconds, rate, 0.05,
          "bit/s")


def check_profile(key):
    profile = PROFILES[key]
    spec = profile["link"]
    rate, delay = profile["rate"], profile["delay"]
    name = f"lechk{key}{os.getpid() % 10000}"
    print(f"profile {key}: {profile['title']} (loss switched off here: {spec})")
    link(name, "--both", ",".join(f"{k}={v}" for k, v in profile["settings"].items()
                                  if k in ("rate", "delay", "limit")))
    try:
        client = socket_in(name + "-c", "10.99.0.1")
        server = socket_in(name + "-s", "10.99.0.2")
        check_delay(client, server, rate, delay, "client to server")
        check_delay(server, client, rate, delay, "server to client")
        check_rate(client, server, rate, profile["settings"]["limit"], "client to server")
        check_rate(server, client, rate, profile["settings"]["limit"], "server to client")
    finally:
        unlink(name)


def runs_of_losses(sequence, count):
    """Mean length of runs of consecutive missing numbers."""
    present = set(sequence)
    runs, length = [], 0
    for n in range(count):
        if n in present:
            if length:
                runs.append(length)
            length = 0
        else:
            length += 1
    if length:
        runs.append(length)
    return statistics.mean(runs) if runs else 0.0


def late_arrivals(numbers):
    """Datagrams whose first copy arrived after one with a higher number."""
    seen, highest, late = set(), -1, 0
    for n in numbers:
        if n in seen:
            continue
        seen.add(n)
        if n < highest:
            late += 1
        highest = max(highest, n)
    return late


def check_fates(label, spec, expect):
    """Sends 20000 numbered datagrams through a link set by spec; expect maps loss, dup and
    reorder to their probabilities, and bursty to True for Gilbert-Elliott loss."""
    count = 20000
    name = f"lefate{os.getpid() % 10000}"
    print(f"fates: {label} ({spec})")
    link(name, "--both", spec + ",limit=100000", "--seed", "7")
    try:
        client = socket_in(name + "-c", "10.99.0.1")
        server = socket_in(name + "-s", "10.99.0.2")
        result = []
        thread = threading.Thread(target=lambda: result.extend(
            receive_all(server, count * 2, 2.0)))
        thread.start()
        for n in range(count):
            client.sendto(n.to_bytes(4, "big") + bytes(60), server.getsockname())
            if n % 64 == 63:
                time.sleep(0.001)
        thread.join()
    finally:
        unlink(name)
    numbers = [int.from_bytes(d[:4], "big") for _, d in result]
    distinct = set(numbers)
    sigmas = 5 if expect.get("bursty") else 3
    for what, measured in (("loss", 1 - len(distinct) / count),
                           ("dup", (len(numbers) - len(distinct)) / count),
                           ("reorder", late_arrivals(numbers) / count)):
        p = expect.get(what, 0.0)
        if p == 0:
            ok = measured == 0
            if not ok:
                failures.append(f"{label} {what}")
            print(f"  {'ok  ' if ok else 'FAIL'} {what:38s} set      0      measured "
                  f"{measured:.5f}")
            continue
        tolerance = max(0.10, sigmas * math.sqrt(p * (1 - p) / count) / p)
        judge(f"{what} fraction of {count}", measured, p, tolerance, "")
    if expect.get("spell"):
        judge("mean run of consecutive losses", runs_of_losses(numbers, count), expect["spell"],
              0.15, "")
    elif expect.get("loss"):
        print(f"       mean run of consecutive losses: {runs_of_losses(numbers, count):.2f}")


def main():
    keys = sys.argv[1:] or sorted(PROFILES)
    for key in keys:
        check_profile(key)
    for key in keys:
        settings = PROFILES[key]["settings"]
        loss_keys = {k: v for k, v in settings.items() if k.startswith("ge_") or k == "loss"}
        # The datagrams here follow each other every few microseconds, far closer than the
        # channel's step: the channel is stepped once per datagram instead, as full-size packets
        # on a busy link step it (the tests cover the stepping by time).
        if "ge_step" in loss_keys:
            loss_keys["ge_step"] = 0
        expect = {"loss": PROFILES[key]["mean_loss"], "bursty": "ge_p" in loss_keys}
        if "ge_p" in loss_keys and loss_keys.get("ge_h") == 1 and not loss_keys.get("ge_k"):
            expect["spell"] = 1 / loss_keys["ge_r"]
        check_fates(f"profile {key} loss", ",".join(f"{k}={v}" for k, v in loss_keys.items()),
                    expect)
    check_fates("reordering and duplication", "reorder=0.05,reorder_delay=2,dup=0.02",
                {"reorder": 0.05, "dup": 0.02})
    print("PASS" if not failures else "FAIL: " + ", ".join(failures))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
