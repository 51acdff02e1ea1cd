#!/usr/bin/env bash
# Times `make test` on a clean clone of this checkout's HEAD, cold: a fresh clone, no build
# folders, no compiler cache. Prints each phase's wall and processor time (user plus system of
# everything it ran), then the whole run's, and leaves them in bench/ci/last-run.txt of the clone.
# Usage: bench/ci/run.sh [KEEP_DIR]
#   Run under `taskset -c 0,1` to measure a machine of two processors: make test's job count
#   follows nproc, which follows the processors the run may use.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
clone=${1:-$(mktemp -d /tmp/ci-clone.XXXXXX)}
rm -rf "$clone"
git clone -q "$root" "$clone" || exit 2
cd "$clone" || exit 2
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER CCACHE_DIR
export CCACHE_DISABLE=1
export PHASE_LOG="$clone/bench/ci/last-run.txt"
: >"$PHASE_LOG"
jobs=$(nproc)
echo "ci: $(git log -1 --format='%h %s') on $jobs processors ($(nproc --all) in the machine)" |
    tee -a "$PHASE_LOG"
source scripts/phase.sh

phase_begin "make test, whole"
whole_start=$(date +%s)
whole_cpu=$(phase_ticks)
whole_machine=$(phase_busy)

# make test's own recipe, one phase at a time.
phase_begin "packages"
make -s deps
phase_end
phase_begin "AddressSanitizer build (clang, with the fuzz targets)"
make -s build JOBS="$jobs" >build.log 2>&1 || { tail -50 build.log; exit 1; }
phase_end
bash scripts/run-tests.sh build "$jobs" build-tsan
status=$?

phase_name="make test, whole"
phase_start=$whole_start
phase_cpu=$whole_cpu
phase_machine=$whole_machine
phase_end
echo "ci: make test ended with $status" | tee -a "$PHASE_LOG"
exit $status
