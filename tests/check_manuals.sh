#!/bin/sh
# Renders each manual page for an ASCII and a UTF-8 terminal with every warning on, for
# every terminal from 60 columns to 120 wide, with the line length man(1) takes there
# (two columns less);
# any warning fails (a character that one of them cannot draw, a line that cannot be
# filled at that width); and so for the Windows zip's text of it (-rwindows=1), whose
# examples and files must name none of Linux's own places and tools.
status=0
for page in "$@"; do
  linux=$(groff -man -Tascii -rLL=78n -rwindows=1 -P-cbou "$page" |
    grep -nE '/srv/|/usr/|/etc/systemd|crontab|systemctl|bashrc|mkdir -p')
  if [ -n "$linux" ]; then
    printf '%s (-rwindows=1) names what only Linux has:\n%s\n' "$page" "$linux"
    status=1
  fi
  for device in ascii utf8; do
    width=60
    while [ $width -le 120 ]; do
      for windows in "" -rwindows=1; do  # the page, and the Windows zip's text of it
        warnings=$(groff -man -T"$device" -rLL=$((width - 2))n $windows -ww -z "$page" 2>&1)
        if [ -n "$warnings" ]; then
          printf '%s (-T%s, %s columns%s):\n%s\n' "$page" "$device" "$width" "${windows:+, $windows}" "$warnings"
          status=1
        fi
      done
      width=$((width + 1))
    done
  done
done
exit $status
