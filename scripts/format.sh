#!/usr/bin/env bash
# Formats our C++ sources with the project's .clang-format; with --check it changes nothing and
# fails, naming the places, when any file is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
folders=()
for folder in host client platform transport dialer desktop setup wizard tests bench; do
    [ -d "$folder" ] && folders+=("$folder")
done
mapfile -d '' files < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "${1:-}" = --check ]; then
    exec clang-format --dry-run -Werror "${files[@]}"
fi
exec clang-format -i "${files[@]}"
