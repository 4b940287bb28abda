#!/usr/bin/env bash
# Drives the bash completion of tarnwick-cli as bash would, in a directory of sample names, and
# compares what it offers with a table of command lines.
#   completion-test.sh /usr/share/bash-completion/bash_completion COMPLETION_FILE
set -uo pipefail
# shellcheck source=/dev/null
source "$1"
# shellcheck source=/dev/null
source "$2"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir archive logs
touch SONG.WRD intro.wrd Memo.Txt OLD.DOC list.hed 9601.LOG notes.bin

# The line typed so far (a trailing blank starts a new word) and the offers, sorted.
cases=(
  "tarnwick-cli |crlf headers info wrd"
  "tarnwick-cli -|--help --version -h"
  "tarnwick-cli w|wrd"
  "tarnwick-cli wrd |SONG.WRD archive intro.wrd logs"
  "tarnwick-cli crlf |Memo.Txt OLD.DOC archive list.hed logs"
  "tarnwick-cli headers |9601.LOG archive logs"
  "tarnwick-cli info |9601.LOG Memo.Txt OLD.DOC SONG.WRD archive intro.wrd list.hed logs"
  "tarnwick-cli wrd --|-- --files0-from= --force --help --keep-date --new-file --no-backup --overwrite-backup= --quiet --recursive --verbose --version"
  "tarnwick-cli headers --|-- --files0-from= --help --output --quiet --recursive --verbose --version"
  "tarnwick-cli info -|-- --files0-from= --help --quiet --recursive --version -h -q -r"
  "tarnwick-cli crlf -kv |Memo.Txt OLD.DOC archive list.hed logs"
  "tarnwick-cli crlf -n Memo.Txt |9601.LOG Memo.Txt OLD.DOC SONG.WRD archive intro.wrd list.hed logs notes.bin"
  "tarnwick-cli wrd --new-file |SONG.WRD archive intro.wrd logs"
  "tarnwick-cli crlf --overwrite-backup=|ask no yes"
  "tarnwick-cli crlf --over=n|no"
  "tarnwick-cli headers -o |archive logs"
  "tarnwick-cli headers --out l|logs"
  "tarnwick-cli headers -o logs |9601.LOG archive logs"
  "tarnwick-cli wrd -r |archive logs"
  "tarnwick-cli crlf -Bqr |archive logs"
  "tarnwick-cli info --rec a|archive"
  "tarnwick-cli headers -or |9601.LOG archive logs"
  "tarnwick-cli wrd --files0-from=|- 9601.LOG Memo.Txt OLD.DOC SONG.WRD archive intro.wrd list.hed logs notes.bin"
  "tarnwick-cli wrd -- -|"
  "tarnwick-cli wrd -- --r |SONG.WRD archive intro.wrd logs"
)

failures=0
for entry in "${cases[@]}"; do
  line=${entry%%|*} expected=${entry#*|}
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=()
  _tarnwick_cli tarnwick-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  got=${got% }
  if [[ $got != "$expected" ]]; then
    echo "FAIL: '$line' offers '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
done
((failures == 0)) || exit 1
echo "${#cases[@]} command lines complete as expected"
