#!/bin/sh
# The arrows between the folders run one way: tools -> driver, board -> settings, door,
# menu -> replace -> platform -> text (the small facts every layer words alike). Each
# folder may include its own headers and those of the folders below it, never one above;
# nothing shipped includes tests/, and the tests' screen model includes nothing of tools/.
# Any include against the arrows fails, with the line that makes it.
root=${1:-.}
status=0
# folder: the folders whose headers its files may include
allowed() {
  case $1 in
    text) echo "text" ;;
    platform) echo "text platform" ;;
    replace) echo "text platform replace" ;;
    settings | door | menu) echo "text platform replace settings door menu" ;;
    board) echo "text platform replace settings door menu board" ;;
    driver) echo "text platform replace settings door menu board driver" ;;
    tools) echo "text platform replace settings door menu board driver tools" ;;
    oracles) echo "text platform replace settings door menu tests" ;;
  esac
}
check() {  # $1: the folder's name, $2: its path, $3: its files' names (all by default)
  ok=$(allowed "$1")
  for file in $(find "$root/$2" -name "${3:-*}.cpp" -o -name "${3:-*}.hpp"); do
    grep -n '^#include "' "$file" | while IFS= read -r line; do
      included=$(printf '%s\n' "$line" | sed 's/^[0-9]*:#include "//; s/".*//')
      top=${included%%/*}
      [ "$top" = "$included" ] && continue  # beside the file, or generated (version.hpp)
      case " $ok " in *" $top "*) continue ;; esac
      echo "${file#"$root"/}:${line%%:*}: $1 includes $included"
    done
  done
}
for folder in text platform replace settings door menu board driver; do
  found=$(check "$folder" "src/$folder")
  [ -z "$found" ] || { printf '%s\n' "$found"; status=1; }
done
found=$(check tools tools)
[ -z "$found" ] || { printf '%s\n' "$found"; status=1; }
# The screen model that qdxtool's pictures are held against draws nothing with qdxtool's code.
found=$(check oracles tests/support ansi_screen)
[ -z "$found" ] || { printf '%s\n' "$found"; status=1; }
# The host's steps are seen by file, not only by folder: by the host files that make them,
# the replacement's rules that order them, and the tests' host that stands in for them.
# The rest of the product takes what it needs of them from platform/host_types.hpp.
for file in $(cd "$root" && find src tools tests fuzz bench -name node_modules -prune -o \
    \( -name '*.cpp' -o -name '*.hpp' \) -print); do
  case $file in
    src/platform/host_files_*.cpp | src/platform/host_refusals.cpp | src/replace/*) continue ;;
    tests/support/host_files_test_host.*) continue ;;
  esac
  grep -n '^#include "platform/host_files.hpp"' "$root/$file" | while IFS= read -r line; do
    echo "$file:${line%%:*}: only the host files, the replacement and the test host include host_files.hpp"
  done | grep . && status=1
done
exit $status
