#!/bin/bash
# The B-tree index against std::map and absl::btree_map: bash bench/delta/btree/run.sh
# Builds in build-btree-bench (Release) and prints the table; installs libabsl-dev when missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
if ! dpkg -s libabsl-dev >/dev/null 2>&1; then
    apt-get install -y libabsl-dev >/dev/null || { echo "cannot install libabsl-dev" >&2; exit 2; }
fi
build="$root/build-btree-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j3 >/dev/null
"$build/btree_bench" "$@"
