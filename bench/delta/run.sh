#!/usr/bin/env bash
# The delta codec against xdelta3, bsdiff and zstd over a corpus of page and request pairs.
# Builds the benchmark in Release, makes the corpus, prints the table. See bench/README.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
need=()
command -v xdelta3 >/dev/null || need+=(xdelta3)
command -v bsdiff >/dev/null || need+=(bsdiff)
command -v zstd >/dev/null || need+=(zstd)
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
