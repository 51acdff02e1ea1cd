#!/usr/bin/env python3
"""Prints the transport benchmark's table from atpbench's lines (standard input).

Per profile and object: for each transport the fetches made and completed, the median and 95th
percentile completion time (nearest rank: with ten fetches or fewer it is the slowest), the
goodput (body bits over the median time), and the median IP bytes the link carried each way per
fetch (what the senders put on it, retransmissions and lost packets included; "up" is client to
server). Below each object, the ratios ATP/TCP of every figure. Last, the target: on profiles B
and C, a 1 MB object over ATP in at most 0.8 x the time of TCP cubic.
"""
import math
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from profiles import PROFILES  # noqa: E402

OBJECTS = (("/obj4k", "4 KB"), ("/obj64k", "64 KB"), ("/obj1m", "1 MB"))
TRANSPORTS = ("cubic", "reno", "atp")
TARGET = 0.8


def p95(values):
    ordered = sorted(values)
    return ordered[math.ceil(0.95 * len(ordered)) - 1]


def summary(rows):
    done = [r for r in rows if r["ok"]]
    if not done:
        return None
    median = statistics.median(r["seconds"] for r in done)
    return {"median": median, "p95": p95([r["seconds"] for r in done]),
            "goodput": done[0]["body"] * 8 / median / 1000,
            "up": statistics.median(r["up"] for r in done),
            "down": statistics.median(r["down"] for r in done)}


def main():
    results = {}
    for line in sys.stdin:
        if line.startswith("#") or not line.strip():
            continue
        f = line.rstrip("\n").split("\t")
        profile, transport = f[0].split()
        results.setdefault((profile, transport, f[1]), []).append(
            {"ok": f[3] == "1", "seconds": float(f[4]), "body": int(f[5]), "up": int(f[6]),
             "down": int(f[7]), "note": f[14]})
    head = (f"{'':7s}{'transport':11s}{'done':>7s}{'median s':>10s}{'p95 s':>10s}"
            f"{'goodput kbit/s':>16s}{'up bytes':>11s}{'down bytes':>12s}")
    verdicts = []
    for key in sorted(PROFILES):
        if not any(k[0] == key for k in results):
            continue
        print(f"\nProfile {key}: {PROFILES[key]['title']}")
        print(head)
        for path, label in OBJECTS:
            sums = {}
            for transport in TRANSPORTS:
                rows = results.get((key, transport, path))
                if rows is None:
                    continue
                s = summary(rows)
                sums[transport] = s
                done = f"{sum(r['ok'] for r in rows)}/{len(rows)}"
                if s is None:
                    notes = ",".join(sorted({r["note"] for r in rows}))
                    print(f"{label:7s}{transport:11s}{done:>7s}   no fetch completed ({notes})")
                    continue
                print(f"{label:7s}{transport:11s}{done:>7s}{s['median']:10.2f}{s['p95']:10.2f}"
                      f"{s['goodput']:16.2f}{s['up']:11.0f}{s['down']:12.0f}")
                label = ""
            atp = sums.get("atp")
            for tcp in ("cubic", "reno"):
                base = sums.get(tcp)
                if atp is None or base is None:
                    continue
                print(f"{'':7s}{'ATP/' + tcp:11s}{'':7s}"
                      f"{atp['median'] / base['median']:10.2f}{atp['p95'] / base['p95']:10.2f}"
                      f"{atp['goodput'] / base['goodput']:16.2f}{atp['up'] / base['up']:11.2f}"
                      f"{atp['down'] / base['down']:12.2f}")
            if key in ("B", "C") and path == "/obj1m":
                if atp is None or sums.get("cubic") is None:
                    verdicts.append(f"  n/a   profile {key}: 1 MB over ATP <= {TARGET} x TCP "
                                    "cubic (no ATP or cubic figure)")
                else:
                    ratio = atp["median"] / sums["cubic"]["median"]
                    verdicts.append(f"  {'ok  ' if ratio <= TARGET else 'FAIL'}  profile {key}: "
                                    f"1 MB over ATP <= {TARGET} x TCP cubic (ratio {ratio:.2f})")
    if verdicts:
        print("\nTarget:")
        print("\n".join(verdicts))


if __name__ == "__main__":
    main()
