#!/usr/bin/env bash
# Runs a validator (desktop-file-validate, appstreamcli validate) and fails on any error or warning
# it reports, not only on those that change its exit status. Hints and infos pass.
#   validate.sh VALIDATOR [ARGUMENT]... FILE
set -uo pipefail
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if ((status != 0)); then
  echo "validate.sh: $1 exited with status $status" >&2
  exit 1
fi
if grep -Eq '^[EW]: |: (error|warning): ' <<<"$output"; then
  echo "validate.sh: $1 reported an error or a warning" >&2
  exit 1
fi
