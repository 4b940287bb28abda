#!/usr/bin/env bash
# The program's windows as a screen reader (Orca) meets them: over AT-SPI, on a private session
# bus of this run's own, with the accessibility bus it starts. Run inside on-xvfb.sh.
#   tests/gui/atspi-test.sh WINDOW_HELPER   0 when the tree is as it should be; 77 (skipped)
#                                           where at-spi2-core or its Python binding is missing
set -uo pipefail
here=$(dirname "$0")
helper=$1

skip() {
  echo "The AT-SPI check is skipped ($1)." >&2
  exit 77
}
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (dbus)"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "at-spi2-core is not installed"
# Debian's own Python, which its binding of the AT-SPI library is installed for.
/usr/bin/python3 -c "import gi; gi.require_version('Atspi', '2.0')" 2>/dev/null ||
  skip "the AT-SPI binding for Python is not installed (gir1.2-atspi-2.0, python3-gi)"

# Qt speaks AT-SPI when a screen reader asks for it; no screen reader runs here to ask.
exec dbus-run-session -- env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  /usr/bin/python3 "$here/atspi-tree.py" "$helper"
