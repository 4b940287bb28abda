#!/usr/bin/env bash
# The desktop program against tarnwick-cli on one WRD file of 48 MiB with a command on every
# line (about 1.5 million exchanges, each of which changes the count line), on tmpfs.
# The desktop run goes through the program's main window, run host and progress window on a
# private Xvfb server (xcb), timed from the confirmed Open dialog to the summary; the
# tarnwick-cli run is the whole process. Both keep the backup, as the desktop program does by
# default. Runs are alternated, ROUNDS times each; the median is reported.
#   bench/gui-bench.sh [BUILD_DIR]        (environment: ROUNDS=5, SIZE_MIB=48)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
cli=$(realpath "$build/bin/tarnwick-cli")
gui=$(realpath "$build/bin/tarnwick-gui-bench")
rounds=${ROUNDS:-5}
size=${SIZE_MIB:-48}
work=$(mktemp -d /dev/shm/tarnwick-gui-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

source "$here/lib.sh"

echo "generating a ${size} MiB WRD script with a @LOCATE(x,y) on every line in $work ..."
awk -v target=$((size * 1024 * 1024)) 'BEGIN {
  n = 0; i = 0
  while (n < target) {
    line = sprintf("@LOCATE(%d,%d)\203e\203X\203g\202\314\215s %07d\r\n", i % 80 + 1, i % 25 + 1, i)
    printf "%s", line; n += length(line); i++
  }
}' > "$work/song.src"

fresh() { rm -f "$work/song.bak"; cp "$work/song.src" "$work/song.wrd"; }
run_cli() { "$cli" wrd -q "$work/song.wrd"; }
# The desktop run prints its own milliseconds: the program's start on the display is not part
# of the run.
run_gui() { bash "$here/../tests/gui/on-xvfb.sh" "$gui" wrd "$work/song.wrd" 2>/dev/null; }

gui_times=() cli_times=()
for ((round = 1; round <= rounds; round++)); do
  fresh; gui_times+=("$(run_gui)")
  fresh; cli_times+=("$(ms run_cli)")
  echo "round $round: desktop ${gui_times[-1]} ms, tarnwick-cli ${cli_times[-1]} ms"
done
# Both did the same work.
fresh; run_cli >/dev/null; cp "$work/song.wrd" "$work/cli.wrd"
fresh; run_gui >/dev/null
cmp -s "$work/song.wrd" "$work/cli.wrd" || echo "note: the desktop program's output differs from tarnwick-cli's"

gui_med=$(printf '%s\n' "${gui_times[@]}" | median)
cli_med=$(printf '%s\n' "${cli_times[@]}" | median)
echo
echo "median of $rounds rounds, ${size} MiB WRD, a command on every line, on tmpfs:"
printf '  %-36s %6s ms\n' "tarnwick-cli wrd (backup kept)" "$cli_med" \
  "desktop program, Xvfb (backup kept)" "$gui_med"
awk -v g="$gui_med" -v c="$cli_med" 'BEGIN {printf "  desktop ÷ tarnwick-cli: %.2f (target 1.5)\n", g / c}'
