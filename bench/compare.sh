#!/usr/bin/env bash
# Runs another build of qdx (one built from main, say) and this tree's on the same
# random boards and compares what each prints on standard output and on standard error,
# its exit status and both menus byte for byte. A speed change must leave all of them as they were.
#
#   bash bench/compare.sh OTHER_QDX [COUNT] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
other=$(realpath "$1")
count=${2:-300}
seed=${3:-1}
build=build-bench  # the bench preset's folder
cmake --preset bench >/dev/null
cmake --build "$build" -j 8 --target qdx qdx_bench_boards >/dev/null
this=$(realpath "$build/qdx")
boards="$build/boards"
rm -rf "$boards"
"$build/qdx_bench_boards" "$boards" "$count" "$seed"
differ=0
for folder in "$boards"/*/; do
  for side in other this; do
    program=$other
    [ "$side" = this ] && program=$this
    status=0
    (cd "$folder" && "$program" QDX.CFG >"$side.out" 2>"$side.err") || status=$?
    echo "$status" >>"$folder/$side.out"
    for menu in MENU MENUG; do
      if [ -f "$folder/$menu" ]; then mv "$folder/$menu" "$folder/$side.$menu"; fi
    done
  done
  for file in out err MENU MENUG; do
    [ -e "$folder/other.$file" ] || [ -e "$folder/this.$file" ] || continue
    if ! cmp -s "$folder/other.$file" "$folder/this.$file"; then
      echo "differs: $folder $file"
      differ=1
    fi
  done
done
[ "$differ" = 0 ] && echo "$count boards: both menus, output, errors and status the same"
exit "$differ"
