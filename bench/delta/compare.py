#!/usr/bin/env python3
"""Times the delta codec against outside delta tools over one corpus, in one run.

compare.py BENCH CORPUS WORK [--summary]: BENCH is the built delta_bench, CORPUS holds
NAME.old/NAME.new pairs, WORK is a scratch folder. Every tool runs as a command on the same files;
each time is the median CPU time (user + system) of REPS runs, process start included for every
tool alike. Every delta is applied back and compared with the new file. With --summary it prints
each tool's totals over all pairs instead of a row a pair.

compare.py pairs OLD NEW CORPUS [LIMIT]: writes into CORPUS the pairs of HTML pages found under
both folders OLD and NEW (two releases of one set of pages) that differ and fit xdelta3's window,
at most LIMIT of them (default 60), taken evenly from the list sorted by name.
"""
import os
import resource
import statistics
import subprocess
import sys

REPS = int(os.environ.get("BENCH_REPS", "7"))


# xdelta3's source window: it holds every old file of the corpora whole, so that the time is
# the search's and not the set-up of the default window of 64 MiB.
WINDOW = 524288


def timed(argv, out=None):
    """Median CPU time (user + system) of the command in ms: on a machine shared with other work
    this moves far less than wall time. With out, the command's standard output goes there."""
    times = []
    for _ in range(REPS):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        with open(out or os.devnull, "wb") as sink:
            subprocess.run(argv, check=True, stdout=sink, stderr=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        times.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return statistics.median(times) * 1000.0


def same(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


def pairs(old_root, new_root, corpus, limit=60):
    """The changed HTML pages of two releases, as NAME.old/NAME.new pairs."""
    os.makedirs(corpus, exist_ok=True)
    found = []
    for folder, _, files in os.walk(new_root):
        for name in files:
            if not name.endswith(".html"):
                continue
            new = os.path.join(folder, name)
            old = os.path.join(old_root, os.path.relpath(new, new_root))
            if not os.path.isfile(old) or same(old, new):
                continue
            if max(os.path.getsize(old), os.path.getsize(new)) > WINDOW:
                continue
            found.append((os.path.relpath(new, new_root), old, new))
    found.sort()
    step = max(1, len(found) // limit)
    taken = found[::step][:limit]
    for rel, old, new in taken:
        base = rel.replace(os.sep, "_")[:-5]
        for path, suffix in ((old, ".old"), (new, ".new")):
            with open(path, "rb") as src, open(os.path.join(corpus, base + suffix), "wb") as dst:
                dst.write(src.read())
    print("%d changed pages of %d bytes or less; %d taken" % (len(found), WINDOW, len(taken)))
    return 0


def main():
    if sys.argv[1] == "pairs":
        return pairs(*sys.argv[2:4], sys.argv[4], *[int(a) for a in sys.argv[5:6]])
    bench, corpus, work = sys.argv[1:4]
    summary = "--summary" in sys.argv[4:]
    names = sorted(f[:-4] for f in os.listdir(corpus) if f.endswith(".old"))
    window = ["-B", str(WINDOW)]
    tools = [
        # name, encode argv, decode argv (None: ours, checked in process), encode's output goes
        # to its standard output
        ("ours", lambda o, n, d: [bench, "encode", o, n, d], None, False),
        ("xd3 -S none -A -n", lambda o, n, d: ["xdelta3", "-e", "-f", "-S", "none", "-A", "-n"] +
         window + ["-s", o, n, d],
         lambda o, d, r: ["xdelta3", "-d", "-f"] + window + ["-s", o, d, r], False),
        ("xd3 default", lambda o, n, d: ["xdelta3", "-e", "-f"] + window + ["-s", o, n, d],
         lambda o, d, r: ["xdelta3", "-d", "-f"] + window + ["-s", o, d, r], False),
        ("bsdiff", lambda o, n, d: ["bsdiff", o, n, d], lambda o, d, r: ["bspatch", o, r, d],
         False),
        ("zstd patch -19", lambda o, n, d: ["zstd", "-q", "-f", "-19", "--patch-from=" + o, n,
                                            "-o", d],
         lambda o, d, r: ["zstd", "-q", "-f", "-d", "--patch-from=" + o, d, "-o", r], False),
        # No delta: the new page compressed on its own, as a server without a cache sends it.
        ("gzip -9", lambda o, n, d: ["gzip", "-9", "-n", "-c", n], lambda o, d, r: ["gzip", "-d",
                                                                                    "-c", d],
         True),
    ]
    columns = [t[0] for t in tools] + ["ours+zstd -19"]
    totals = {tool: [0, 0.0] for tool in columns + ["ours in-proc"]}
    new_total = 0
    header = "%-22s %8s" % ("pair", "new B")
    for tool in columns:
        header += " %18s" % tool
    if not summary:
        print("delta bytes / CPU ms of the command (median of %d runs, process start included);"
              " last column: our encoder in the process, ms" % REPS)
        print(header + " %12s" % "ours in-proc")
    failures = 0
    for name in names:
        old, new = os.path.join(corpus, name + ".old"), os.path.join(corpus, name + ".new")
        new_total += os.path.getsize(new)
        row = "%-22s %8d" % (name, os.path.getsize(new))
        ours_ms = 0.0
        for tool, encode, decode, to_stdout in tools:
            delta = os.path.join(work, "%s.%s.delta" % (name, tool.split()[0]))
            if to_stdout:
                ms = timed(encode(old, new, delta), delta)
            else:
                ms = timed(encode(old, new, delta))
            if tool == "ours":
                ours_ms = ms
            else:
                rebuilt = delta + ".rebuilt"
                with open(rebuilt if to_stdout else os.devnull, "wb") as sink:
                    subprocess.run(decode(old, delta, rebuilt), check=True, stdout=sink)
                if not same(rebuilt, new):
                    failures += 1
                    print("  %s: %s does not rebuild the new file" % (name, tool))
            row += " %9d /%7.2f" % (os.path.getsize(delta), ms)
            totals[tool][0] += os.path.getsize(delta)
            totals[tool][1] += ms
        ours = os.path.join(work, name + ".ours.delta")
        packed = ours + ".zst"
        zstd_ms = timed(["zstd", "-q", "-f", "-19", ours, "-o", packed])
        row += " %9d /%7.2f" % (os.path.getsize(packed), ours_ms + zstd_ms)
        totals["ours+zstd -19"][0] += os.path.getsize(packed)
        totals["ours+zstd -19"][1] += ours_ms + zstd_ms
        inproc = subprocess.run([bench, "inproc", old, new], capture_output=True, text=True)
        fields = inproc.stdout.split()
        if inproc.returncode != 0 or len(fields) != 3 or fields[2] != "ok":
            failures += 1
            print("  %s: ours does not rebuild the new file" % name)
        in_ms = float(fields[0]) / 1000.0 if fields else 0.0
        totals["ours in-proc"][1] += in_ms
        row += " %12.3f" % in_ms
        if not summary:
            print(row)
    if summary:
        print("%d pairs, %d bytes of new pages; totals over all pairs, CPU ms of the commands "
              "(median of %d runs each, process start included)" % (len(names), new_total, REPS))
        print("%-20s %12s %10s %12s %10s" % ("tool", "bytes", "of new", "CPU ms", "x ours"))
        ours_ms = totals["ours"][1]
        for tool in columns:
            size, ms = totals[tool]
            print("%-20s %12d %9.2f%% %12.1f %10.2f" % (tool, size, 100.0 * size / new_total, ms,
                                                        ms / ours_ms))
        print("%-20s %12s %10s %12.1f" % ("ours in-proc", "", "", totals["ours in-proc"][1]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
