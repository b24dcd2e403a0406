#!/usr/bin/env bash
# Builds qdx and the benchmark in release mode, writes the data sets and prints the
# table: qdx against the bare floor (bench/bare_floor.cpp) and against the floor that
# writes by qdx's own path (bench/floor.cpp). Everything runs pinned to two cores, the
# last two unless --cores says which (taskset's list, "6,7"), so that the measured
# programs do not move between cores or wait for them. --quick: a few runs, to show that
# it works (the figures mean little then). --against OTHER_QDX: runs another build of qdx
# (one built from main, say) in turns with this one instead of the floors, and prints the
# two side by side.
#
#   bash bench/run.sh [--quick] [--runs N] [--cores LIST] [--against OTHER_QDX]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=41
valgrind=()
command -v valgrind >/dev/null && valgrind=(--valgrind)
against=()
cores=0
[ "$(nproc)" -ge 2 ] && cores="$(($(nproc) - 2)),$(($(nproc) - 1))"
while [ $# -gt 0 ]; do
  case $1 in
    --quick) runs=3 ;;
    --runs) runs=$2; shift ;;
    --cores) cores=$2; shift ;;
    --against) against=(--against "$(realpath "$2")"); valgrind=(); shift ;;
    *) echo "usage: bash bench/run.sh [--quick] [--runs N] [--cores LIST] [--against OTHER_QDX]" >&2; exit 2 ;;
  esac
  shift
done
build=build-bench  # the bench preset's folder
cmake --preset bench >/dev/null
cmake --build "$build" -j 8 --target qdx qdx_floor qdx_bare_floor qdx_bench qdx_bench_data >/dev/null
data="$build/data"
"$build/qdx_bench_data" "$data"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr); data in $(df -T "$data" | awk 'NR==2 {print $2}')"
echo "runs: $runs of each, alternating, pinned to cores $cores"
echo
taskset -c "$cores" "$build/qdx_bench" --qdx "$(realpath "$build/qdx")" \
  --floor "$(realpath "$build/qdx_floor")" --bare "$(realpath "$build/qdx_bare_floor")" \
  --data "$data" --runs "$runs" "${valgrind[@]}" "${against[@]}"
