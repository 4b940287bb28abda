#!/usr/bin/env bash
# Runs one GUI test program on a private headless weston with Qt's Wayland platform: the
# compositor configures every window (maximized, full screen) as GNOME's and KDE's do, and ends
# a client that breaks the protocol.
#   tests/gui/on-weston.sh PROGRAM [ARGS...]   exit status of PROGRAM; 77 (skipped) without weston
# The compositor's socket lies in a runtime directory of this run's own, its screen 1024 by 768.
set -uo pipefail

skip() {
  echo "No Wayland compositor can start here ($1): the Wayland run is skipped." >&2
  exit 77
}

command -v weston >/dev/null || skip "weston is not installed; scripts/install-deps installs it"
plugins=$(qtpaths6 --plugin-dir 2>/dev/null || qmake6 -query QT_INSTALL_PLUGINS 2>/dev/null)
compgen -G "${plugins:-/nonexistent}/platforms/libqwayland-*.so" >/dev/null ||
  skip "Qt's Wayland platform is not installed; scripts/install-deps installs qt6-wayland"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-weston.XXXXXX") || skip "no temporary directory"
chmod 700 "$work"
compositor=
cleanup() {
  [[ -n "$compositor" ]] && kill "$compositor" 2>/dev/null && wait "$compositor" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

XDG_RUNTIME_DIR="$work" weston --backend=headless-backend.so --socket=wayland-tarnwick \
  --width=1024 --height=768 --idle-time=0 --no-config >"$work/weston.log" 2>&1 &
compositor=$!
for ((i = 0; i < 200; i++)); do
  [[ -S "$work/wayland-tarnwick" ]] && break
  kill -0 "$compositor" 2>/dev/null || break
  sleep 0.05
done
[[ -S "$work/wayland-tarnwick" ]] || skip "weston did not start: $(tail -n 1 "$work/weston.log")"

# A headless weston has no seat: no keyboard, no pointer. Qt 6.4's Wayland text input then
# dereferences the missing keyboard when a line edit draws its cursor; the compose input context,
# Qt's own on X11, needs no seat. Keys reach the controls from the tests themselves.
env -u DISPLAY XDG_RUNTIME_DIR="$work" WAYLAND_DISPLAY=wayland-tarnwick QT_QPA_PLATFORM=wayland \
  QT_IM_MODULE=compose "$@"
