#!/bin/sh
# Runs the build's version step (cmake/version.cmake) on three trees and compares what
# the header says was built: this checkout names its commit and that commit's date; a
# folder inside it, as a source tarball unpacked inside some other repository is, and a
# folder outside any repository each say that there was no checkout.
# Usage: check_version.sh SOURCE_DIR CMAKE GIT
source_dir=$1
cmake=$2
git=$3
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tarball"

build_of() {
  "$cmake" -DSOURCE="$1" -DIN="$source_dir/cmake/version.hpp.in" -DOUT="$work/version.hpp" \
    -DVERSION=9.9 "-DPLATFORM=Testing x" -DGIT="$git" -P "$source_dir/cmake/version.cmake" ||
    return 1
  sed -n 's/^constexpr std::string_view qdx_build = "\(.*\)";$/\1/p' "$work/version.hpp"
}

expect() {
  if [ "$2" != "$3" ]; then
    echo "$1: the build says '$2', not '$3'"
    status=1
  fi
}

if [ -n "$git" ] && "$git" -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  commit=$("$git" -C "$source_dir" log -1 --format='%h of %cd' --date=short)
  changes=$("$git" -C "$source_dir" status --porcelain --untracked-files=no)
  wanted="commit $commit"
  [ -z "$changes" ] || wanted="$wanted with changes not committed"
  expect "the checkout" "$(build_of "$source_dir")" "$wanted, for Testing x"
  expect "a folder inside the checkout" "$(build_of "$source_dir/tests")" \
    "not built from a checkout, for Testing x"
else
  echo "the source is no checkout here: only the tree outside a repository is checked"
fi
expect "a tree outside any repository" "$(build_of "$work/tarball")" \
  "not built from a checkout, for Testing x"
expect "no git at all" "$(git='' build_of "$source_dir")" "not built from a checkout, for Testing x"
exit $status
