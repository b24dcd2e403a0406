#!/bin/sh
# Checks the systemd units of examples/linux as systemd reads them: systemd-analyze
# verify finds nothing wrong in the four, and systemd-analyze security rates the
# service's sandbox "OK" or better. verify wants the programs the units run: they run
# the built ones here, in copies. Skipped (status 77) without systemd-analyze.
# Usage: check_units.sh EXAMPLES_DIR QDX QDXTOOL
examples=$1
qdx=$2
qdxtool=$3
command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for unit in qdx.service qdx-failed.service qdx.timer qdx.path; do
  sed -e "s|/usr/bin/qdxtool |$qdxtool |" -e "s|/usr/bin/qdx |$qdx |" "$examples/$unit" \
    >"$work/$unit"
done
if ! found=$(cd "$work" && systemd-analyze verify ./qdx.service ./qdx-failed.service \
    ./qdx.timer ./qdx.path 2>&1); then
  printf 'systemd-analyze verify:\n%s\n' "$found"
  status=1
fi
for service in qdx.service qdx-failed.service; do
  rating=$(cd "$work" && systemd-analyze security --offline=yes "./$service" 2>&1 |
    sed -n 's/^.*Overall exposure level for [^:]*: \([0-9.]*\) \([A-Z]*\).*$/\1 \2/p')
  case $rating in
  *" OK" | *" SAFE" | *" PERFECT") echo "$service: $rating" ;;
  *)
    echo "$service: rated '$rating' by systemd-analyze security, not OK or better"
    status=1
    ;;
  esac
done
exit $status
