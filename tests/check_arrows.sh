#!/bin/sh
# The arrows between the folders run one way: tools -> driver, board -> settings, door,
# menu -> platform. Each folder may include its own headers and those of the folders
# below it, never one above; nothing shipped includes tests/. Any include against the
# arrows fails, with the line that makes it.
root=${1:-.}
status=0
# folder: the folders whose headers its files may include
allowed() {
  case $1 in
    platform) echo "platform" ;;
    settings | door | menu) echo "platform settings door menu" ;;
    board) echo "platform settings door menu board" ;;
    driver) echo "platform settings door menu board driver" ;;
    tools) echo "platform settings door menu board driver tools" ;;
  esac
}
check() {  # $1: the folder's name, $2: its path
  ok=$(allowed "$1")
  for file in $(find "$root/$2" -name '*.cpp' -o -name '*.hpp'); do
    grep -n '^#include "' "$file" | while IFS= read -r line; do
      included=$(printf '%s\n' "$line" | sed 's/^[0-9]*:#include "//; s/".*//')
      top=${included%%/*}
      [ "$top" = "$included" ] && continue  # beside the file, or generated (version.hpp)
      case " $ok " in *" $top "*) continue ;; esac
      echo "${file#"$root"/}:${line%%:*}: $1 includes $included"
    done
  done
}
for folder in platform settings door menu board driver; do
  found=$(check "$folder" "src/$folder")
  [ -z "$found" ] || { printf '%s\n' "$found"; status=1; }
done
found=$(check tools tools)
[ -z "$found" ] || { printf '%s\n' "$found"; status=1; }
exit $status
