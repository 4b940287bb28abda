# Starts the window helper and reads its accessibility tree over AT-SPI, as a screen reader
# does: the run buttons told apart, the main window a frame, the progress window a dialog, its
# bar a progress bar at its value.
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

helper = subprocess.Popen([sys.argv[1], "accessible"], stdout=subprocess.PIPE)
failures = []


def walk(node, depth=0):
    yield node
    if depth > 30:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


try:
    if helper.stdout.readline().strip() != b"shown":
        sys.exit("the window helper did not show its windows")
    application = None
    for _ in range(100):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            candidate = desktop.get_child_at_index(i)
            if candidate is not None and candidate.get_name() == "WindowHelper":
                application = candidate
        if application is not None and application.get_child_count() >= 2:
            break
        time.sleep(0.1)
    if application is None:
        sys.exit("the program is not on the accessibility bus")

    nodes = list(walk(application))
    by_role = {}
    for node in nodes:
        by_role.setdefault(node.get_role_name(), []).append(node)

    frames = [n.get_name() for n in by_role.get("frame", [])]
    if "Tarnwick for Windows" not in frames:
        failures.append("the main window is no frame named by its title: %r" % frames)
    dialogs = [n.get_name() for n in by_role.get("dialog", [])]
    if "改行ｺｰﾄﾞの変更" not in dialogs:
        failures.append("the progress window is no dialog: %r" % dialogs)
    buttons = [n.get_name() for n in by_role.get("push button", [])]
    for name in ("実行: WRDﾌｧｲﾙの修正", "実行: 改行ｺｰﾄﾞの変更", "実行: ﾍｯﾀﾞﾌｧｲﾙ作成"):
        if name not in buttons:
            failures.append("no button named %r among %r" % (name, buttons))
    bars = by_role.get("progress bar", [])
    if len(bars) != 1:
        failures.append("one progress bar expected, found %d" % len(bars))
    else:
        bar = bars[0]
        if bar.get_current_value() != 42 or bar.get_maximum_value() != 100:
            failures.append("the progress bar does not say 42 of 100")
finally:
    helper.terminate()
    helper.wait()

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
