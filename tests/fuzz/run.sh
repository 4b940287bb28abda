#!/usr/bin/env bash
# Runs every fuzz target for a number of seconds, starting from its committed seeds; fails when
# any target finds an input that breaks a rule or trips a sanitizer.
#   tests/fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)

status=0
for source in "$here"/*Fuzz.cpp; do
  name=$(basename "$source" .cpp)
  # The corpus grows in the build directory; the committed seeds are only read.
  corpus="$build/fuzz/corpus/$name"
  findings="$build/fuzz/findings/$name"
  log="$build/fuzz/$name.log"
  mkdir -p "$corpus" "$findings"
  options=(-max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048
           -print_final_stats=1 -artifact_prefix="$findings/")
  if [[ -f "$here/$name.dict" ]]; then options+=(-dict="$here/$name.dict"); fi
  if "$build/bin/$name" "${options[@]}" "$corpus" "$here/seeds/$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $name: ${runs:-?} inputs, no finding"
  else
    echo "fuzz $name: FINDING (input kept in $findings/)"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
