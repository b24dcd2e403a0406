#!/usr/bin/env bash
# Builds qdx and the benchmark in release mode, writes the data sets and prints the
# table. --quick: a few runs, to show that it works (the figures mean little then).
# --against OTHER_QDX: runs another build of qdx (one built from main, say) in turns
# with this one instead of the floor, and prints the two side by side.
#
#   bash bench/run.sh [--quick] [--against OTHER_QDX]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=41
valgrind=()
command -v valgrind >/dev/null && valgrind=(--valgrind)
against=()
while [ $# -gt 0 ]; do
  case $1 in
    --quick) runs=3 ;;
    --against) against=(--against "$(realpath "$2")"); valgrind=(); shift ;;
    *) echo "usage: bash bench/run.sh [--quick] [--against OTHER_QDX]" >&2; exit 2 ;;
  esac
  shift
done
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQDX_TESTS=OFF -DQDX_BENCH=ON >/dev/null
cmake --build "$build" --target qdx qdx_floor qdx_bench qdx_bench_data >/dev/null
data="$build/data"
"$build/qdx_bench_data" "$data"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr); data in $(df -T "$data" | awk 'NR==2 {print $2}')"
echo "runs: $runs of each, alternating"
echo
"$build/qdx_bench" --qdx "$(realpath "$build/qdx")" --floor "$(realpath "$build/qdx_floor")" \
  --data "$data" --runs "$runs" "${valgrind[@]}" "${against[@]}"
