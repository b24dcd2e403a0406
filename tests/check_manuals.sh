#!/bin/sh
# Renders each manual page for an ASCII and a UTF-8 terminal with every warning on; any
# warning fails (a character that one of them cannot draw, say).
status=0
for page in "$@"; do
  for device in ascii utf8; do
    warnings=$(groff -man -T"$device" -ww -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
      printf '%s (-T%s):\n%s\n' "$page" "$device" "$warnings"
      status=1
    fi
  done
done
exit $status
