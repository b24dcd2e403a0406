#!/bin/bash
# Completes qdxtool command lines with the bash completion and compares the words it
# offers; then checks that it offers each command and option that qdxtool's help names.
# Usage: check_completion.sh COMPLETION QDXTOOL
completion=$1
qdxtool=$2
source "$completion" || exit 1
status=0

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir board art
: >QDX.CFG
: >FORUMS.BBSG

# Each case: the words offered, a "|", then the command line's words; the last word is
# the one being completed ('' for an empty one). "=" is a word of its own, as bash
# splits "--color=al" by default.
cases=(
    "show check inspect sample html list convert help --help --version | qdxtool ''"
    "help html | qdxtool h"
    "show check inspect sample html list convert | qdxtool help ''"
    "check convert | qdxtool help c"
    " | qdxtool help show ''"
    "sample show | qdxtool s"
    "--version | qdxtool --v"
    "list | qdxtool -V li"
    "--color= --colour= --plain --ice --no-pause --help | qdxtool show --"
    "--color= --colour= | qdxtool show --col"
    "auto always never | qdxtool show --color = ''"
    "always | qdxtool show --colour = al"
    "--color=auto --color=always | qdxtool show --color=a"
    "text csv json html | qdxtool list --format ''"
    "json | qdxtool list --format = j"
    "--format=csv | qdxtool list --format=c"
    " | qdxtool html --title ''"
    "--help --ice --title | qdxtool html MENU --"
    "--colour-only | qdxtool convert --colour"
    "--force | qdxtool sample --f"
    "art board | qdxtool sample ''"
    "FORUMS.BBSG | qdxtool show --plain F"
    "QDX.CFG | qdxtool check Q"
    " | qdxtool show -- --p"
    "art board FORUMS.BBSG QDX.CFG | qdxtool list --format json ''"
)
for entry in "${cases[@]}"; do
    expected=${entry%% | *}
    expected=${expected# }
    eval "COMP_WORDS=(${entry#* | })"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _qdxtool
    offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    wanted=$(printf '%s\n' $expected | sort | tr '\n' ' ')
    if [ "$offered" != "$wanted" ]; then
        echo "${entry#* | }: offers '$offered', not '$wanted'"
        status=1
    fi
done

# The commands and options that qdxtool's help names, against the completion's table.
commands=$($qdxtool --help | sed -n 's/^  \([a-z][a-z]*\) .*/\1/p' | tr '\n' ' ')
if [ "$commands" != "$_qdxtool_commands " ]; then
    echo "qdxtool --help names '$commands'; the completion offers '$_qdxtool_commands'"
    status=1
fi
for command in $commands; do
    named=$($qdxtool "$command" --help | grep -o -- '--[a-z0-9-]*[a-z0-9]' | grep -v '^--help$' |
        sort -u | tr '\n' ' ')
    offered=$(_qdxtool_options "$command" | tr ' ' '\n' | sed 's/=$//' | grep -v '^--help$' |
        sort -u | tr '\n' ' ')
    if [ "$named" != "$offered" ]; then
        echo "qdxtool $command --help names '$named'; the completion offers '$offered'"
        status=1
    fi
done
exit $status
