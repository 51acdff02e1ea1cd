#!/usr/bin/env python3
"""Times the delta codec against outside delta tools over one corpus, in one run.

compare.py BENCH CORPUS WORK: BENCH is the built delta_bench, CORPUS holds NAME.old/NAME.new
pairs, WORK is a scratch folder. Every tool runs as a command on the same files; each time is the
median CPU time (user + system) of REPS runs, process start included for every tool alike. Every delta is
applied back and compared with the new file.
"""
import os
import resource
import statistics
import subprocess
import sys

REPS = int(os.environ.get("BENCH_REPS", "7"))


def timed(argv):
    """Median CPU time (user + system) of the command in ms: on a machine shared with other work
    this moves far less than wall time."""
    times = []
    for _ in range(REPS):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        times.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return statistics.median(times) * 1000.0


def same(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


def main():
    bench, corpus, work = sys.argv[1:4]
    names = sorted(f[:-4] for f in os.listdir(corpus) if f.endswith(".old"))
    tools = [
        # name, encode argv, decode argv (None: ours, checked in process)
        ("ours", lambda o, n, d: [bench, "encode", o, n, d], None),
        ("xd3 -S none -A -n", lambda o, n, d: ["xdelta3", "-e", "-f", "-S", "none", "-A", "-n",
                                               "-s", o, n, d],
         lambda o, d, r: ["xdelta3", "-d", "-f", "-s", o, d, r]),
        ("xd3 default", lambda o, n, d: ["xdelta3", "-e", "-f", "-s", o, n, d],
         lambda o, d, r: ["xdelta3", "-d", "-f", "-s", o, d, r]),
        ("bsdiff", lambda o, n, d: ["bsdiff", o, n, d], lambda o, d, r: ["bspatch", o, r, d]),
        ("zstd patch -19", lambda o, n, d: ["zstd", "-q", "-f", "-19", "--patch-from=" + o, n,
                                            "-o", d],
         lambda o, d, r: ["zstd", "-q", "-f", "-d", "--patch-from=" + o, d, "-o", r]),
    ]
    header = "%-22s %8s" % ("pair", "new B")
    for tool in [t[0] for t in tools] + ["ours+zstd -19"]:
        header += " %18s" % tool
    print("delta bytes / CPU ms of the command (median of %d runs, process start included);"
          " last column: our encoder in the process, ms" % REPS)
    print(header + " %12s" % "ours in-proc")
    failures = 0
    for name in names:
        old, new = os.path.join(corpus, name + ".old"), os.path.join(corpus, name + ".new")
        row = "%-22s %8d" % (name, os.path.getsize(new))
        ours_ms = 0.0
        for tool, encode, decode in tools:
            delta = os.path.join(work, "%s.%s.delta" % (name, tool.split()[0]))
            ms = timed(encode(old, new, delta))
            if tool == "ours":
                ours_ms = ms
            else:
                rebuilt = delta + ".rebuilt"
                subprocess.run(decode(old, delta, rebuilt), check=True)
                if not same(rebuilt, new):
                    failures += 1
                    print("  %s: %s does not rebuild the new file" % (name, tool))
            row += " %9d /%7.2f" % (os.path.getsize(delta), ms)
        ours = os.path.join(work, name + ".ours.delta")
        packed = ours + ".zst"
        zstd_ms = timed(["zstd", "-q", "-f", "-19", ours, "-o", packed])
        row += " %9d /%7.2f" % (os.path.getsize(packed), ours_ms + zstd_ms)
        inproc = subprocess.run([bench, "inproc", old, new], capture_output=True, text=True)
        fields = inproc.stdout.split()
        if inproc.returncode != 0 or len(fields) != 3 or fields[2] != "ok":
            failures += 1
            print("  %s: ours does not rebuild the new file" % name)
        row += " %12.3f" % (float(fields[0]) / 1000.0 if fields else 0.0)
        print(row)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
