#!/usr/bin/env bash
# The tree walk of -r: tarnwick-cli crlf -r -B over one directory of 10,000 and one of 100,000
# small files that each need converting, on the machine's disk (each file is listed, taken
# relative to its held directory, checked against the listing, rewritten and renamed). Target:
# the large tree takes at most 10.5 x the small one (linear, plus a little for the larger
# directory). Also the same walk over a tree 300 levels deep, whose paths pass PATH_MAX.
# Rounds alternate the two sizes; the median is reported.
#   bench/tree-bench.sh [BUILD_DIR]   (environment: ROUNDS=3, SMALL=10000, LARGE=100000,
#                                      BENCH_DIR=directory on the disk, default /var/tmp)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
cli=$(realpath "$build/bin/tarnwick-cli")
rounds=${ROUNDS:-3}
small=${SMALL:-10000}
large=${LARGE:-100000}
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/tarnwick-tree-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
source "$here/lib.sh"

# A directory of $2 files under $1, each two lines with CR ends.
make_tree() {
  rm -rf "$1"
  mkdir -p "$1"
  (cd "$1" && seq -f 'f%07g.txt' 1 "$2" | while read -r name; do printf 'x\ry\r' >"$name"; done)
  sync
}

declare -A times=([small]="" [large]="")
for ((round = 1; round <= rounds; round++)); do
  for size in small large; do
    make_tree "$work/$size" "${!size}"
    times[$size]+=" $(ms "$cli" crlf -r -B -q "$work/$size")"
  done
done
small_ms=$(echo "${times[small]}" | median)
large_ms=$(echo "${times[large]}" | median)

# 300 levels of 19 bytes, a file at each level.
deep="$work/deep"
mkdir -p "$deep"
(
  cd "$deep"
  for ((i = 0; i < 300; i++)); do
    printf 'x\ry\r' >file.txt
    mkdir level-of-nineteen-b
    cd level-of-nineteen-b
  done
)
deep_ms=$(ms "$cli" crlf -r -B -q "$deep")

echo "crlf -r -B, one directory of $small files: ${small_ms} ms; of $large files: ${large_ms} ms"
echo "ratios:"
echo "  $large files / $small files    $(ratio "$large_ms" "$small_ms")   (target: at most 10.5)"
echo "a tree 300 levels deep, a file at each: ${deep_ms} ms"
