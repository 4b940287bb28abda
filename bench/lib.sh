# What the benchmark scripts share: a timer, the median of a list of numbers, a ratio.
# Sourced, never run.

# Milliseconds that "$@" takes, its standard output sent to ${bench_out:-/dev/null} (a file for
# grep: GNU grep stops at its first match when it writes to /dev/null).
ms() {
  local start end
  start=$(date +%s%N)
  "$@" >"${bench_out:-/dev/null}"
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# The median of numbers separated by spaces or new lines.
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
