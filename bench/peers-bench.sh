#!/usr/bin/env bash
# Tarnwick against the tool that does the same work without making it durable, one row per job:
#   headers    a log of DESCRIPTIONS descriptions naming as many files (one header file each),
#              against csplit cutting the log at every start line
#   crlf-many  crlf -B and crlf with the backup kept over FILES CR-only files of 4 KiB, against
#              mac2unix + unix2dos over the same files
#   crlf-big   crlf -B and crlf with the backup kept on a SIZE_MIB MiB CR-only text, against cp of
#              the file (and cp followed by an fsync of the copy, the durable copy)
#   info       info on the same text, against wc -l
# Every Tarnwick run is timed a second time under eatmydata, which turns its syncs into nothing:
# the difference is what durability costs on that file system. The peers sync nothing.
# Each round times every run of a row once, one after the other (so that the machine's load falls
# on all of them alike); the median of ROUNDS rounds is reported. The files lie in a directory on
# the disk the build lives on, unless --tmpfs puts them into /dev/shm or --dir into DIR.
#   bench/peers-bench.sh [--tmpfs | --dir DIR] [BUILD_DIR]
#   (environment: ROUNDS=5, ROWS="headers crlf-many crlf-big info", DESCRIPTIONS=20000,
#    FILES=2000, SIZE_MIB=256)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
base=
while (($# > 0)); do
  case $1 in
    --tmpfs) base=/dev/shm; shift ;;
    --dir) base=$2; shift 2 ;;
    -*) echo "usage: $0 [--tmpfs | --dir DIR] [BUILD_DIR]" >&2; exit 2 ;;
    *) break ;;
  esac
done
build=$(realpath "${1:-build}")
cli=$build/bin/tarnwick-cli
gen=$build/bin/tarnwick-bench-gen
[[ -x $cli && -x $gen ]] || { echo "no $cli or $gen; build first (make build)" >&2; exit 1; }
for tool in csplit mac2unix unix2dos eatmydata wc /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps --bench" >&2; exit 1; }
done
rounds=${ROUNDS:-5}
rows=${ROWS:-headers crlf-many crlf-big info}
descriptions=${DESCRIPTIONS:-20000}
files=${FILES:-2000}
size=${SIZE_MIB:-256}
work=$(mktemp -d "${base:-$build}/tarnwick-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
source "$here/lib.sh"
bench_out=$work/stdout

fs_type=$(df --output=fstype "$work" | tail -n 1)
echo "in $work ($fs_type), median of $rounds rounds"
declare -A times
# Adds the milliseconds "$@" takes to the times of `key`.
timed() {
  local key=$1
  shift
  times[$key]+="$(ms "$@") "
}
med() { median <<<"${times[$1]}"; }
report=()
# One line of the table: work, Tarnwick's key, the peer's key, the peer's name, the goal.
row() {
  local t p nosync=—
  t=$(med "$2") p=$(med "$3")
  [[ -n ${times[$2-nosync]:-} ]] && nosync="$(med "$2-nosync") ms"
  report+=("$(printf '| %s | %d ms | %s | %s, %d ms | %s × | %s |' "$1" "$t" "$nosync" \
    "$4" "$p" "$(ratio "$t" "$p")" "$5")")
  echo "${report[-1]}"
}

if [[ " $rows " == *" headers "* ]]; then
  start_line=$(printf '補足説明：' | iconv -f UTF-8 -t CP932)
  "$here/headers-genlog.sh" many "$work/sessions.log" "$descriptions"
  for ((round = 1; round <= rounds; round++)); do
    rm -rf "$work/h" "$work/hn" "$work/c"
    mkdir "$work/h" "$work/hn" "$work/c"
    sync
    timed headers "$cli" headers -q -o "$work/h" "$work/sessions.log"
    timed headers-nosync eatmydata "$cli" headers -q -o "$work/hn" "$work/sessions.log"
    timed csplit csplit -s -z -f "$work/c/x" -n 6 "$work/sessions.log" "/^$start_line/" '{*}'
  done
  made=$(find "$work/h" -type f | wc -l) cut=$(find "$work/c" -type f | wc -l)
  ((made == descriptions && cut == descriptions)) ||
    echo "note: $made header files made, $cut pieces cut, for $descriptions descriptions"
  rm -rf "$work/h" "$work/hn" "$work/c" "$work/sessions.log"
  row "\`headers\`, a log of $descriptions descriptions ($descriptions files)" headers csplit \
    "csplit at every start line" "≤ 2 ×"
fi

if [[ " $rows " == *" crlf-many "* ]]; then
  "$gen" cr-text $(((files * 4 + 1023) / 1024 + 1)) "$work/all.src"
  mkdir "$work/src"
  # Whole lines of at most 4 KiB a file, so that every tool sees the same lines.
  split -t $'\r' -C 4096 -a 5 --additional-suffix=.txt "$work/all.src" "$work/src/f"
  rm -f "$work/all.src"
  (cd "$work/src" && ls | tail -n +$((files + 1)) | xargs -r rm -f)
  many() { bash -c 'cd "$1" && shift && "$@" *.txt' many "$@"; }
  peer() { bash -c 'cd "$1" && mac2unix -q *.txt && unix2dos -q *.txt' peer "$1"; }
  for ((round = 1; round <= rounds; round++)); do
    for set in b bn k kn d; do
      rm -rf "$work/$set"
      cp -r "$work/src" "$work/$set"
    done
    sync
    timed many-B many "$work/b" "$cli" crlf -B -q
    timed many-B-nosync many "$work/bn" eatmydata "$cli" crlf -B -q
    timed many-keep many "$work/k" "$cli" crlf -q
    timed many-keep-nosync many "$work/kn" eatmydata "$cli" crlf -q
    timed many-peer peer "$work/d"
  done
  for f in "$work/src"/*.txt; do
    name=${f##*/}
    cmp -s "$work/b/$name" "$work/d/$name" && cmp -s "$work/k/$name" "$work/d/$name" &&
      cmp -s "$work/k/${name%.txt}.bak" "$f" || { echo "note: the outputs differ for $name"; break; }
  done
  rm -rf "$work/src" "$work"/{b,bn,k,kn,d}
  row "\`crlf -B\`, $files CR-only files of 4 KiB" many-B many-peer "mac2unix + unix2dos" "≤ 1.0 ×"
  row "\`crlf\`, backup kept, the same files" many-keep many-peer "the same" "≤ 1.0 ×"
fi

if [[ " $rows " == *" crlf-big "* || " $rows " == *" info "* ]]; then
  "$gen" cr-text "$size" "$work/text.src"
fi

if [[ " $rows " == *" crlf-big "* ]]; then
  durable_copy() { cp "$1" "$2" && sync "$2"; }
  # What -B must do at the least: a new copy, and the old file's pages given back.
  copy_and_remove() { cp "$1" "$2" && rm "$1"; }
  for ((round = 1; round <= rounds; round++)); do
    rm -f "$work"/*.txt "$work"/*.bak
    for name in b bn k kn r; do cp "$work/text.src" "$work/$name.txt"; done
    sync
    timed big-cp cp "$work/text.src" "$work/copy.txt"
    timed big-B "$cli" crlf -B -q "$work/b.txt"
    timed big-B-nosync eatmydata "$cli" crlf -B -q "$work/bn.txt"
    timed big-keep "$cli" crlf -q "$work/k.txt"
    timed big-keep-nosync eatmydata "$cli" crlf -q "$work/kn.txt"
    timed big-synced-cp durable_copy "$work/text.src" "$work/synced.txt"
    timed big-cp-rm copy_and_remove "$work/r.txt" "$work/r.copy"
    rm -f "$work/r.copy"
  done
  cmp -s "$work/b.txt" "$work/k.txt" && cmp -s "$work/k.bak" "$work/text.src" ||
    echo "note: crlf -B and crlf with the backup kept differ"
  # Peak memory: what the one pass holds, however big the file.
  cp "$work/text.src" "$work/m.txt"
  peak_B=$(/usr/bin/time -f %M "$cli" crlf -B -q "$work/m.txt" 2>&1 >/dev/null | tail -n 1)
  cp "$work/text.src" "$work/m.txt"
  rm -f "$work/m.bak"
  peak_keep=$(/usr/bin/time -f %M "$cli" crlf -q "$work/m.txt" 2>&1 >/dev/null | tail -n 1)
  rm -f "$work"/*.txt "$work"/*.bak
  row "\`crlf -B\`, $size MiB" big-B big-cp "cp" "≤ 1.3 ×"
  row "\`crlf\`, backup kept, $size MiB" big-keep big-cp "cp" "≤ 1.3 ×"
  report+=("$(printf '| cp followed by an fsync of the copy, %d MiB | | | %d ms | | |' "$size" \
    "$(med big-synced-cp)")")
  report+=("$(printf '| cp followed by rm of the original, %d MiB | | | %d ms | | |' "$size" \
    "$(med big-cp-rm)")")
fi

if [[ " $rows " == *" info "* ]]; then
  for ((round = 1; round <= rounds; round++)); do
    timed info "$cli" info "$work/text.src"
    timed wc wc -l "$work/text.src"
  done
  peak_info=$(/usr/bin/time -f %M "$cli" info "$work/text.src" 2>&1 >/dev/null | tail -n 1)
  row "\`info\`, $size MiB CR-only text" info wc "\`wc -l\`" "≤ 1.5 ×"
fi

echo
echo "| work | Tarnwick | without syncs | peer | ratio | goal |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${report[@]}"
[[ -n ${peak_B:-} ]] && echo "peak memory of crlf on $size MiB: -B $((peak_B / 1024)) MiB, backup kept $((peak_keep / 1024)) MiB (target: under 16 MiB)"
[[ -n ${peak_info:-} ]] && echo "peak memory of info on $size MiB: $((peak_info / 1024)) MiB"
true
