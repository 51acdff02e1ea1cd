#!/usr/bin/env bash
# Times the control panel's import of a settings file of 50 MB (BENCH_SIZE_MB) in three shapes
# (many keys in the section, one long line, 300,000 sections) on a Release build, against
# python3's configparser reading the same file and its values, and checks that each import ends
# within 5 s (BENCH_LIMIT_S). Prints one table; exits 0 on PASS, 1 on FAIL, 2 when the run could
# not be set up.
#
# Usage: bench/import/run.sh          (from anywhere; builds build-release in the source tree)
# Environment: BENCH_SIZE_MB (default 50), BENCH_LIMIT_S (default 5), BENCH_JOBS (build jobs,
# default 2), BENCH_BUILD (build folder).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCH_BUILD:-$root/build-release}
jobs=${BENCH_JOBS:-2}
size=${BENCH_SIZE_MB:-50}
limit=${BENCH_LIMIT_S:-5}
die() { echo "import: $*" >&2; exit 2; }

command -v python3 >/dev/null || die "needs python3"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOST_SANITIZE=OFF \
    -DHOST_TESTS=OFF -DHOST_WERROR=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target import_bench >/dev/null ||
    die "the Release build failed (cmake --build $build)"

tmp=$(mktemp -d /tmp/bench-import.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

status=0
printf 'shape\tours (s)\tpython3 configparser (s)\n'
for shape in keys line sections; do
    file="$tmp/$shape.ini"
    out=$("$build/bin/import_bench" "$shape" "$size" "$file" 2>"$tmp/err") ||
        { status=1; cat "$tmp/err" >&2; out="$shape	failed"; }
    ours=${out#*	}
    # The outside reference: the same file parsed by configparser and the same values read.
    theirs=$(python3 - "$file" <<'PY'
import configparser, sys, time
start = time.monotonic()
parser = configparser.ConfigParser(strict=False, interpolation=None)
parser.optionxform = str
with open(sys.argv[1], encoding="latin-1") as f:
    parser.read_file(f)
section = parser["HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvoran\\Client\\hvclient"]
for key in ("ServerDNSName", "ServerPort", "ProxyPort", "MailFilterSizeKBytes", "ImageQuality"):
    section.get(key)
print("%.3f" % (time.monotonic() - start))
PY
)
    printf '%s\t%s\t%s\n' "$shape" "$ours" "$theirs"
    if [ "$ours" = failed ] || ! awk -v t="$ours" -v l="$limit" 'BEGIN { exit !(t < l) }'; then
        status=1
    fi
    rm -f "$file"
done
if [ $status = 0 ]; then echo PASS; else echo "FAIL (an import took $limit s or more, or was wrong)"; fi
exit $status
