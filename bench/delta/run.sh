#!/usr/bin/env bash
# The delta codec against xdelta3, bsdiff, zstd and gzip over a corpus of page and request pairs,
# and over real page revisions. Builds the benchmark in Release, makes the corpora, prints the
# tables. See bench/README.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
need=()
command -v xdelta3 >/dev/null || need+=(xdelta3)
command -v bsdiff >/dev/null || need+=(bsdiff)
command -v zstd >/dev/null || need+=(zstd)
command -v gzip >/dev/null || need+=(gzip)
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The codec needs nothing but the standard library: a Release compile of its source and the
# benchmark program is the whole build.
${CXX:-g++} -std=c++20 -O2 -DNDEBUG -I"$root/desktop" "$root/desktop/DeltaCodec.cpp" \
    "$root/bench/delta/delta_bench.cpp" -o "$work/delta_bench"
mkdir -p "$work/corpus" "$work/out"
"$work/delta_bench" corpus "$work/corpus"
python3 "$root/bench/delta/compare.py" "$work/delta_bench" "$work/corpus" "$work/out"

# Real page revisions: the HTML pages of the two newest releases of PostgreSQL's manual that the
# configured Debian suites hold (package postgresql-doc-15), the changed pages taken evenly.
package=postgresql-doc-15
mapfile -t versions < <(apt-cache madison "$package" | awk '{print $3}' | sort -V -r -u | head -2)
if [ ${#versions[@]} -lt 2 ]; then
    echo "real page revisions: the suites hold fewer than two releases of $package; skipped"
    exit 0
fi
echo
echo "real page revisions: $package ${versions[1]} -> ${versions[0]}"
for i in 0 1; do
    mkdir -p "$work/deb$i" "$work/release$i"
    (cd "$work/deb$i" && apt-get download -qq "$package=${versions[$i]}" >/dev/null)
    dpkg-deb -x "$work/deb$i"/*.deb "$work/release$i"
done
html=usr/share/doc/$package/html
mkdir -p "$work/real" "$work/realout"
python3 "$root/bench/delta/compare.py" pairs "$work/release1/$html" "$work/release0/$html" \
    "$work/real" "${REAL_PAIRS:-60}"
python3 "$root/bench/delta/compare.py" "$work/delta_bench" "$work/real" "$work/realout" --summary
