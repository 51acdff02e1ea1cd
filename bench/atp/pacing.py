#!/usr/bin/env python3
"""What held a transfer back: reads a linkemu trace (--trace) and, for the largest transfer in
the server-to-client direction (transfers are told apart by quiet spells of 3 s or more), shows
how the sender spaced its full-size packets against what the link could carry.

A sender limited by the link offers packets at least as fast as the link serialises them, so
its queue holds packets and the link is busy nearly all the time. A sender limited by its own
pacing leaves the link idle between packets: the gaps are longer than a packet's serialisation
time, and the busy share is low.

Usage: pacing.py TRACE RATE   (RATE: the link's bit/s)
"""
import statistics
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pacing.py TRACE RATE")
    rate = float(sys.argv[2])
    down = []
    with open(sys.argv[1]) as f:
        for line in f:
            t, direction, size, copies = line.split()
            if direction == "ba":
                down.append((float(t) / 1000, int(size), int(copies)))
    transfers, current = [], []
    for packet in down:
        if current and packet[0] - current[-1][0] >= 3.0:
            transfers.append(current)
            current = []
        current.append(packet)
    if current:
        transfers.append(current)
    if not transfers:
        sys.exit("no server-to-client packets in the trace")
    transfer = max(transfers, key=lambda packets: sum(p[1] for p in packets))
    full = [p for p in transfer if p[1] >= 1000]
    span = transfer[-1][0] - transfer[0][0]
    busy = sum(p[1] * 8 / rate for p in transfer)
    gaps = [b[0] - a[0] for a, b in zip(full, full[1:])]
    serialise = 1500 * 8 / rate
    print(f"largest transfer: {len(transfer)} packets, {sum(p[1] for p in transfer)} bytes "
          f"in {span:.1f} s; {sum(1 for p in transfer if p[2] == 0)} lost")
    print(f"link busy {busy / span * 100:.0f}% of the time "
          f"(a 1500-byte packet takes {serialise * 1000:.0f} ms on it)")
    if gaps:
        q = statistics.quantiles(gaps, n=4)
        print(f"gaps between full-size packets offered: median {statistics.median(gaps) * 1000:.0f}"
              f" ms, quartiles {q[0] * 1000:.0f} / {q[2] * 1000:.0f} ms")
    print("per 10 s: full-size packets offered, and the rate they make")
    start = transfer[0][0]
    window = 10.0
    t = start
    while t < transfer[-1][0]:
        count = sum(1 for p in full if t <= p[0] < t + window)
        print(f"  {t - start:6.0f} s  {count:4d}  {count * 1500 * 8 / window / 1000:7.1f} kbit/s")
        t += window


if __name__ == "__main__":
    main()
