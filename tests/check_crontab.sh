#!/bin/sh
# Runs the job line of examples/linux/qdx.crontab as cron would (sh -c, the crontab's
# PATH with the built programs first), on a sample board in place of /srv/bbs: a good run
# prints nothing and logs the check's ready line and qdx's output, its log folder made when
# missing; a night with a finding prints a line saying so and the finding; a failed one
# prints the line that cron mails; a log folder that cannot be made is said, and qdx is not
# blamed for it.
# Usage: check_crontab.sh CRONTAB PROGRAM_DIR
crontab=$1
programs=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
mkdir -p "$work/bbs/log"
(cd "$work/bbs" && "$programs/qdxtool" sample . >/dev/null) || exit 1
path=$(sed -n 's/^PATH=//p' "$crontab")
job=$(grep -E '^[0-9*]' "$crontab" | sed -E 's/^([^ ]+ +){5}//' | sed "s|/srv/bbs|$work/bbs|g")
[ -n "$path" ] && [ -n "$job" ] || { echo "$crontab holds no PATH line or no job"; exit 1; }

said=$(cd / && PATH="$programs:$path" sh -c "$job" 2>&1)
[ -z "$said" ] || { echo "a good run printed: $said"; status=1; }
grep -q '^QDX.CFG: ready: ' "$work/bbs/log/qdx.log" &&
  grep -q '^Writing to ./FORUMS.BBSG' "$work/bbs/log/qdx.log" ||
  { echo "the log of a good run:"; cat "$work/bbs/log/qdx.log"; status=1; }

cp "$work/bbs/FORUM.DAT" "$work/FORUM.DAT"
printf 'x' >>"$work/bbs/FORUM.DAT"
said=$(cd / && PATH="$programs:$path" sh -c "$job" 2>&1)
expected="qdx wrote the menus, and qdxtool check found what follows; see $work/bbs/log/qdx.log
./FORUM.DAT: the file holds 22153 bytes, and the 104 forums of VPDAT.CNF take 22152 (213 bytes each); it may come from another version of the door; qdx reads the first 22152"
[ "$said" = "$expected" ] || { echo "a night with a finding printed '$said'"; status=1; }
cp "$work/FORUM.DAT" "$work/bbs/FORUM.DAT"

rm -r "$work/bbs/log"
said=$(cd / && PATH="$programs:$path" sh -c "$job" 2>&1)
[ -z "$said" ] && [ -s "$work/bbs/log/qdx.log" ] ||
  { echo "a good run without its log folder printed '$said'"; status=1; }

rm "$work/bbs/FORUM.DAT"
said=$(cd / && PATH="$programs:$path" sh -c "$job" 2>&1)
[ "$said" = "qdx failed with status 1; see $work/bbs/log/qdx.log" ] ||
  { echo "a failed run printed '$said'"; status=1; }

rm -r "$work/bbs/log"
: >"$work/bbs/log"  # a file where the folder goes: mkdir says so, in its own words
said=$(cd / && PATH="$programs:$path" sh -c "$job" 2>&1)
case $said in
  *qdx*) echo "a log folder that cannot be made printed '$said'"; status=1 ;;
  *log*) ;;
  *) echo "a log folder that cannot be made printed '$said'"; status=1 ;;
esac
exit $status
