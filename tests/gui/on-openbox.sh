#!/usr/bin/env bash
# Runs one GUI test program under openbox, on the X server of on-xvfb.sh (run inside it), with
# a configuration and a theme of this run's own: the user's and the system's settings never
# change what the test sees.
#   tests/gui/on-openbox.sh PROGRAM [ARGS...]   exit status of PROGRAM; 77 (skipped) without openbox
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

command -v openbox >/dev/null || {
  echo "openbox is not installed (scripts/install-deps installs it): the window manager's" \
       "title bars are not checked." >&2
  exit 77
}
# xprop tells when openbox has taken over the screen.
command -v xprop >/dev/null || {
  echo "xprop is not installed (scripts/install-deps installs x11-utils): openbox's start" \
       "cannot be told, so the title bars are not checked." >&2
  exit 77
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-openbox.XXXXXX") || exit 1
manager=
cleanup() {
  [[ -n "$manager" ]] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/data/themes/tarnwick-test"
cp -r "$here/openbox/openbox-3" "$work/data/themes/tarnwick-test/"
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
  XDG_DATA_HOME="$work/data" openbox --config-file "$here/openbox/rc.xml" \
  >"$work/openbox.log" 2>&1 &
manager=$!
# A window mapped before openbox manages the screen stays without a frame: wait until openbox
# names its check window on the root window, which it does once it has taken over the screen.
managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for ((i = 0; i < 200; i++)); do
  managing && break
  kill -0 "$manager" 2>/dev/null || break
  sleep 0.05
done
managing || {
  echo "openbox did not start: $(tail -n 3 "$work/openbox.log")" >&2
  exit 1
}
"$@"
status=$?
if [[ $status -ne 0 && $status -ne 77 ]]; then
  kill -0 "$manager" 2>/dev/null || echo "openbox has ended." >&2
  [[ -s "$work/openbox.log" ]] && echo "openbox said: $(tail -n 5 "$work/openbox.log")" >&2
fi
exit "$status"
