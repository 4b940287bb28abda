#!/usr/bin/env bash
# Header creation benchmark, in memory (/dev/shm):
#  1. a 512 MiB log with a description every 4 KiB or so, against `grep -c` of the start line over
#     the same file; and the same log with the start lines disguised, which is the scan alone;
#  2. 10,000 and 20,000 descriptions that all name VIEWER.LZH, stored into one directory: the
#     time per description must stay the same (the free-number search is linear);
#  3. the peak memory of a description whose one line is 600 MiB (target: under 16 MiB).
#   bench/headers-bench.sh [BUILD_DIR]     (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cli=$build/bin/tarnwick-cli
[[ -x $cli ]] || { echo "no $cli; build first (make build)" >&2; exit 1; }
work=$(mktemp -d /dev/shm/tarnwick-headers-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

start_line=$(printf '補足説明：' | iconv -f UTF-8 -t CP932)

now() { date +%s.%N; }
# Best of three wall-clock times of a command, in seconds; `prepare` runs untimed before each.
best_of_three() {
  local prepare=$1 best= t0 t1 t
  shift
  for _ in 1 2 3; do
    eval "$prepare"
    t0=$(now)
    "$@" >"$work/stdout"  # not /dev/null: grep would stop at the first match
    t1=$(now)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    if [[ -z $best ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}
fresh_out() { rm -rf "$work/out"; mkdir "$work/out"; }

echo "generating a 512 MiB log ..."
"$here/headers-genlog.sh" scan "$work/log" 512
descriptions=$(LC_ALL=C grep -c -F -- "$start_line" "$work/log")
echo "  $descriptions descriptions"

grep_s=$(best_of_three : env LC_ALL=C grep -c -F -- "$start_line" "$work/log")
full_s=$(best_of_three fresh_out "$cli" headers -q -o "$work/out" "$work/log")
stored=$(find "$work/out" -type f | wc -l)
rm -rf "$work/out"
LC_ALL=C sed "s/$start_line/XXXXXXXXXX/" "$work/log" >"$work/plain"
rm -f "$work/log"
scan_s=$(best_of_three fresh_out "$cli" headers -q -o "$work/out" "$work/plain")
rm -f "$work/plain"

printf 'grep -c of the start line:               %6.3f s\n' "$grep_s"
printf 'headers, %6d descriptions stored:      %6.3f s   ratio %5.2f   (%s files made)\n' \
  "$descriptions" "$full_s" "$(awk -v a="$full_s" -v b="$grep_s" 'BEGIN { print a / b }')" "$stored"
printf 'headers, same log, nothing to store:      %6.3f s   ratio %5.2f   (target <= 2)\n' \
  "$scan_s" "$(awk -v a="$scan_s" -v b="$grep_s" 'BEGIN { print a / b }')"

for count in 10000 20000; do
  "$here/headers-genlog.sh" same "$work/same.log" "$count"
  t=$(best_of_three fresh_out "$cli" headers -q -o "$work/out" "$work/same.log")
  made=$(find "$work/out" -type f | wc -l)
  printf '%5d descriptions of VIEWER.LZH:         %6.3f s   %5.1f us each   (%s files, last %s)\n' \
    "$count" "$t" "$(awk -v t="$t" -v n="$count" 'BEGIN { print t / n * 1e6 }')" "$made" \
    "$(cd "$work/out" && ls | sort -t. -k2 -n | tail -1)"
done

# One description of one 600 MiB line that names VIEWER.LZH at its end.
end_prompt=$(printf '処理 (1:ダウンロード  E:終了)' | iconv -f UTF-8 -t CP932)
{
  printf '%s\r\n' "$start_line"
  head -c $((600 * 1024 * 1024)) /dev/zero | tr '\0' 'x'
  printf ' VIEWER.LZH\r\n%s\r\n' "$end_prompt"
} >"$work/long.log"
fresh_out
peak_kib=$(/usr/bin/time -f %M "$cli" headers -q -o "$work/out" "$work/long.log" 2>&1 >/dev/null | tail -n 1)
[[ $(stat -c %s "$work/out/VIEWER.doc") -eq $((600 * 1024 * 1024 + 13)) ]] ||
  echo "note: the long description was not stored whole"
rm -rf "$work/out" "$work/long.log"
echo "peak memory of a description with a 600 MiB line: $((peak_kib / 1024)) MiB ($peak_kib KiB; target: under 16 MiB)"
