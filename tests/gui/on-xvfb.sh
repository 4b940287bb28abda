#!/usr/bin/env bash
# Runs one GUI test program on a private Xvfb server with Qt's xcb platform, the way the program
# meets a real X display: windows are mapped, exposed and drawn by the server, and what the
# tests grab from the screen is what a person would see.
#   tests/gui/on-xvfb.sh PROGRAM [ARGS...]   exit status of PROGRAM; 77 (skipped) without a server
#   tests/gui/on-xvfb.sh --check             says whether an X server can start here
# No window manager is needed. The server listens on a local socket only, and a client needs
# the cookie in this run's own authority file. Its screen is 1280 by 1024 pixels, or
# TARNWICK_XVFB_SCREEN (WIDTHxHEIGHTxDEPTH).
set -uo pipefail

skip() {
  echo "No X server can start here ($1): the GUI tests run offscreen only," \
       "and that run counts." >&2
  exit 77
}

command -v Xvfb >/dev/null || skip "Xvfb is not installed; scripts/install-deps installs xvfb"
command -v xauth >/dev/null || skip "xauth is not installed; scripts/install-deps installs it"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-xvfb.XXXXXX") || skip "no temporary directory"
server=
cleanup() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

: >"$work/auth"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server reads every cookie of the file, whatever display it is listed under.
xauth -q -f "$work/auth" add :0 . "$cookie" || skip "xauth could not write a cookie"

# -displayfd: the server picks a free display itself and writes its number once it accepts
# connections, so that test programs started side by side never race for one.
exec {fd}>"$work/display"
Xvfb -displayfd "$fd" -auth "$work/auth" -nolisten tcp -screen 0 "${TARNWICK_XVFB_SCREEN:-1280x1024x24}" -dpi 96 \
  >"$work/server.log" 2>&1 &
server=$!
exec {fd}>&-
for ((i = 0; i < 200; i++)); do
  [[ -s "$work/display" ]] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
display=$(tr -d '\n' <"$work/display")
[[ -n "$display" ]] || skip "Xvfb did not start: $(tail -n 1 "$work/server.log")"
xauth -q -f "$work/auth" add ":$display" . "$cookie" || skip "xauth could not write a cookie"

if [[ "${1:-}" == "--check" ]]; then
  echo "The GUI tests run a second time on Xvfb with the xcb platform."
  exit 0
fi
DISPLAY=":$display" XAUTHORITY="$work/auth" QT_QPA_PLATFORM=xcb "$@"
