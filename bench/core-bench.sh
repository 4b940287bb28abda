#!/usr/bin/env bash
# Speed and memory of the two rewrites, measured on tmpfs so that the disk does not decide:
#   - crlf on a 256 MiB Shift-JIS text with CR-only line ends, with the backup kept and with -B,
#     against one cp of the file, nkf -Lw and the dos2unix tools doing the same conversion
#     (mac2unix, then unix2dos);
#   - wrd on a 256 MiB WRD script, against a sed -E one-liner doing the same exchange;
#   - the peak memory of crlf on a 1 GiB file that is one single line, and of wrd on a 512 MiB
#     WRD script that is one single line full of commands, and of wrd on one command whose first
#     argument is 512 MiB long.
# bench/peers-bench.sh times the runs of many small files, where the syncs decide.
# Runs are alternated, ROUNDS times each; the median is reported.
#   bench/core-bench.sh [BUILD_DIR]        (environment: ROUNDS=5, SIZE_MIB=256, LINE_MIB=1024)
set -euo pipefail

build=${1:-build}
cli=$(realpath "$build/bin/tarnwick-cli")
gen=$(realpath "$build/bin/tarnwick-bench-gen")
rounds=${ROUNDS:-5}
size=${SIZE_MIB:-256}
line_size=${LINE_MIB:-1024}
work=$(mktemp -d /dev/shm/tarnwick-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

for tool in nkf mac2unix unix2dos sed /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps --bench" >&2; exit 1; }
done

source "$(dirname "$0")/lib.sh"

echo "generating ${size} MiB inputs in $work ..."
"$gen" cr-text "$size" "$work/text.src"
"$gen" wrd "$size" "$work/song.src"

run_cp() { cp "$work/text.src" "$work/copy.txt"; }
run_crlf() { "$cli" crlf -B -q "$work/text.txt"; }
run_crlf_keep() { "$cli" crlf -q "$work/kept.txt"; }
# -S -s: Shift-JIS in and out; -x: half-width katakana stay as they are
run_nkf() { nkf -S -s -x -Lw "$work/text.src" > "$work/nkf.txt"; }
run_dos2unix() { mac2unix -q -n "$work/text.src" "$work/mid.txt" && unix2dos -q -n "$work/mid.txt" "$work/d2u.txt"; }
run_wrd() { "$cli" wrd -B -q "$work/song.wrd"; }
run_sed() { sed -E 's/@LOCATE\(([^,)]*),([^)]*)\)/@LOCATE(\2;\1)/Ig' "$work/song.src" > "$work/sed.wrd"; }

declare -A times
for ((round = 1; round <= rounds; round++)); do
  cp "$work/text.src" "$work/text.txt"
  cp "$work/text.src" "$work/kept.txt"
  rm -f "$work/kept.bak"
  cp "$work/song.src" "$work/song.wrd"
  sync
  times[cp]+="$(ms run_cp) "
  times[crlf]+="$(ms run_crlf) "
  times[crlf_keep]+="$(ms run_crlf_keep) "
  times[nkf]+="$(ms run_nkf) "
  times[dos2unix]+="$(ms run_dos2unix) "
  times[wrd]+="$(ms run_wrd) "
  times[sed]+="$(ms run_sed) "
  rm -f "$work/copy.txt" "$work/nkf.txt" "$work/mid.txt" "$work/d2u.txt" "$work/sed.wrd"
  echo "round $round done"
done

# The tools must have done the same work.
cp "$work/text.src" "$work/text.txt"; run_crlf >/dev/null; run_nkf; run_dos2unix
cmp -s "$work/text.txt" "$work/nkf.txt" || echo "note: nkf output differs from tarnwick's"
cmp -s "$work/text.txt" "$work/d2u.txt" || echo "note: dos2unix output differs from tarnwick's"
cp "$work/song.src" "$work/song.wrd"; run_wrd >/dev/null; run_sed
cmp -s "$work/song.wrd" "$work/sed.wrd" || echo "note: sed output differs from tarnwick's"

declare -A med
for key in "${!times[@]}"; do med[$key]=$(median <<<"${times[$key]}"); done

"$gen" one-line "$line_size" "$work/line.txt"
peak_kib=$(/usr/bin/time -f %M "$cli" crlf -B -q "$work/line.txt" 2>&1 >/dev/null | tail -n 1)
rm -f "$work/line.txt"
"$gen" wrd-line 512 "$work/line.wrd"
wrd_peak_kib=$(/usr/bin/time -f %M "$cli" wrd -B -q "$work/line.wrd" 2>&1 >/dev/null | tail -n 1)
rm -f "$work/line.wrd"
# One argument of 512 MiB that moves behind the second: read a second time, never held.
"$gen" wrd-argument 512 "$work/argument.wrd"
argument_peak_kib=$(/usr/bin/time -f %M "$cli" wrd -B -q "$work/argument.wrd" 2>&1 >/dev/null | tail -n 1)
[ "$(head -c 10 "$work/argument.wrd")" = "@LOCATE(1;" ] || echo "note: the long argument was not exchanged"
rm -f "$work/argument.wrd"
# The same argument from a pipe to standard output: read again from the unnamed copy of what came
# in, never held.
"$gen" wrd-argument 512 "$work/argument.src"
pipe_peak_kib=$( { cat "$work/argument.src" | /usr/bin/time -f %M "$cli" wrd - >"$work/piped.wrd"; } 2>&1 | tail -n 1)
[ "$(head -c 10 "$work/piped.wrd")" = "@LOCATE(1;" ] || echo "note: the long argument from a pipe was not exchanged"
rm -f "$work/argument.src" "$work/piped.wrd"

echo
echo "median of $rounds rounds, ${size} MiB on tmpfs (ms):"
printf '  %-28s %6s\n' "cp" "${med[cp]}" "tarnwick-cli crlf -B" "${med[crlf]}" \
  "tarnwick-cli crlf (backup)" "${med[crlf_keep]}" \
  "nkf -S -s -x -Lw" "${med[nkf]}" "mac2unix + unix2dos" "${med[dos2unix]}" \
  "tarnwick-cli wrd -B" "${med[wrd]}" "sed -E" "${med[sed]}"
echo "ratios:"
echo "  crlf -B / cp               $(ratio "${med[crlf]}" "${med[cp]}")   (target: at most 1.3)"
echo "  crlf with backup / cp      $(ratio "${med[crlf_keep]}" "${med[cp]}")   (target: at most 1.3)"
echo "  crlf / nkf                 $(ratio "${med[crlf]}" "${med[nkf]}")   (target: below 1)"
echo "  crlf / mac2unix+unix2dos   $(ratio "${med[crlf]}" "${med[dos2unix]}")   (target: below 1)"
echo "  wrd / sed                  $(ratio "${med[wrd]}" "${med[sed]}")   (target: below 1)"
echo "peak memory of crlf on a ${line_size} MiB single line: $((peak_kib / 1024)) MiB ($peak_kib KiB; target: under 16 MiB)"
echo "peak memory of wrd on a 512 MiB single line of commands: $((wrd_peak_kib / 1024)) MiB ($wrd_peak_kib KiB; target: under 16 MiB)"
echo "peak memory of wrd on one @LOCATE whose first argument is 512 MiB: $((argument_peak_kib / 1024)) MiB ($argument_peak_kib KiB; target: under 16 MiB)"
echo "the same from a pipe (wrd -): $((pipe_peak_kib / 1024)) MiB ($pipe_peak_kib KiB; target: under 16 MiB)"
