#!/usr/bin/env bash
# The read-only report and the log scan, measured on tmpfs so that the disk does not decide:
#   - tarnwick-cli info on a 256 MiB Shift-JIS text, a 256 MiB WRD script and a 256 MiB log,
#     against one cp of the same file (target: at most 1.0 x cp);
#   - tarnwick-cli headers and info on a 512 MiB log that holds no description, once with the
#     library listings of the header benchmark and once with the short prompt lines of a busy
#     session, against grep -c of the start line (target: at most 2 x grep).
# Runs are alternated, ROUNDS times each; the median is reported.
#   bench/info-bench.sh [BUILD_DIR]        (environment: ROUNDS=5, SIZE_MIB=256, LOG_MIB=512)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
cli=$(realpath "$build/bin/tarnwick-cli")
gen=$(realpath "$build/bin/tarnwick-bench-gen")
rounds=${ROUNDS:-5}
size=${SIZE_MIB:-256}
log_size=${LOG_MIB:-512}
work=$(mktemp -d /dev/shm/tarnwick-info-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

source "$here/lib.sh"
bench_out=$work/stdout
# grep -c exits with 1 when it counts nothing, which is what these logs hold.
count_starts() { grep -c -F -- "$start_line" "$1" || true; }

echo "generating inputs in $work ..."
"$gen" cr-text "$size" "$work/text.txt"
"$gen" wrd "$size" "$work/song.wrd"
"$here/headers-genlog.sh" scan "$work/nifty.log" "$size"
start_line=$(printf '補足説明：' | iconv -f UTF-8 -t CP932)
"$here/headers-genlog.sh" scan "$work/listing.log" "$log_size"
sed -i "s/$start_line/XXXXXXXXXX/" "$work/listing.log"
# A session of short lines: page prompts, empty lines, menu answers.
printf '＞S\r\n\r\n 12  PROG.LZH\r\nmore>\r\n' | iconv -f UTF-8 -t CP932 >"$work/unit"
for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do cat "$work/unit" "$work/unit" >"$work/unit2"; mv "$work/unit2" "$work/unit"; done
while (($(stat -c %s "$work/unit") * 2 <= log_size * 1024 * 1024)); do
  cat "$work/unit" "$work/unit" >"$work/unit2"; mv "$work/unit2" "$work/unit"
done
cat "$work/unit" "$work/unit" >"$work/prompts.log"
truncate -s "$((log_size * 1024 * 1024))" "$work/prompts.log"
rm -f "$work/unit"
mkdir "$work/out"

declare -A times
for ((round = 1; round <= rounds; round++)); do
  for input in text.txt song.wrd nifty.log; do
    times[cp-$input]+="$(ms cp "$work/$input" "$work/copy")  "
    rm -f "$work/copy"
    times[info-$input]+="$(ms "$cli" info "$work/$input") "
  done
  for input in listing.log prompts.log; do
    times[grep-$input]+="$(ms count_starts "$work/$input") "
    times[headers-$input]+="$(ms "$cli" headers -q -o "$work/out" "$work/$input") "
    times[info-$input]+="$(ms "$cli" info "$work/$input") "
  done
done

for input in text.txt song.wrd nifty.log; do
  cp_ms=$(median <<<"${times[cp-$input]}")
  info_ms=$(median <<<"${times[info-$input]}")
  printf '%-12s  cp %5d ms   info %5d ms   %s x cp (target 1.0)\n' "$input" "$cp_ms" "$info_ms" \
    "$(ratio "$info_ms" "$cp_ms")"
done
for input in listing.log prompts.log; do
  grep_ms=$(median <<<"${times[grep-$input]}")
  headers_ms=$(median <<<"${times[headers-$input]}")
  info_ms=$(median <<<"${times[info-$input]}")
  printf '%-12s  grep -c %5d ms   headers %5d ms (%s x grep, target 2)   info %5d ms (%s x grep)\n' \
    "$input" "$grep_ms" "$headers_ms" "$(ratio "$headers_ms" "$grep_ms")" "$info_ms" \
    "$(ratio "$info_ms" "$grep_ms")"
done
"$cli" info "$work/text.txt" "$work/song.wrd" "$work/nifty.log"
