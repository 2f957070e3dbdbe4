"""The player's window over AT-SPI: the tree, then the names a reader needs."""
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

CLEARED = "Список очищено. Повернути: Ctrl+Z або «Повернути список» у меню."

EXPECTED_NAMES = [
    ("push button", "Відтворити"),
    ("push button", "Пауза"),
    ("push button", "Стоп"),
    ("push button", "Попередній"),
    ("push button", "Наступний"),
    ("push button", "Повтор"),
    ("push button", "Випадковий порядок"),
    ("push button", "Тип файлів"),
    ("push button", "Додати теку"),
    ("push button", "Очистити список"),
    ("check box", "Повтор"),
    ("check box", "Випадковий порядок"),
    ("slider", "Гучність"),
    ("slider", "Позиція"),
    ("list", "Плейліст"),
]


def find_window(deadline):
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for window in app:
                if window is not None and window.name == "Ostrel Player 2.0":
                    return window
        time.sleep(0.5)
    return None


def walk(node, depth, seen):
    role = node.getRoleName()
    print("  " * depth + f"{role}: {node.name!r}" + (f" ({node.childCount} children)"
                                                      if role == "list" else ""))
    seen.append((role, node.name, node))
    if role == "list":
        return  # its rows are checked below, not listed one by one
    for child in node:
        if child is not None:
            walk(child, depth + 1, seen)


def press(seen, name):
    for role, node_name, node in seen:
        if role == "push button" and node_name == name:
            node.queryAction().doAction(0)
            return True
    return False


def notifications_while(action, seconds):
    """The names of the notifications that came into view while `action` ran."""
    shown = []

    def on_showing(event):
        if event.detail1 == 1 and event.source.getRoleName() == "notification":
            shown.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    action()
    loop = GLib.MainLoop()
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()
    pyatspi.Registry.deregisterEventListener(on_showing, "object:state-changed:showing")
    return shown


def focus_after_tab(seen):
    """What has the focus after Tab from the "+" button, as a reader is told."""
    # No window manager here gives the window the keyboard: it is given by hand.
    subprocess.run(["xdotool", "search", "--name", "Ostrel Player", "windowfocus"], check=False)
    time.sleep(0.5)
    for role, name, node in seen:
        if role == "push button" and name == "Додати теку":
            node.queryComponent().grabFocus()
    time.sleep(0.5)
    focused = []

    def on_focus(event):
        if event.detail1 == 1:
            focused.append(f"{event.source.getRoleName()}: {event.source.name}")

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    Atspi.generate_keyboard_event(0xFF09, None, Atspi.KeySynthType.SYM)  # Tab
    loop = GLib.MainLoop()
    GLib.timeout_add(1500, loop.quit)
    loop.run()
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    return focused


def check_playing(window, seen, rows):
    """Row 1 played: the frame takes its title, the row says it plays; then the
    list is cleared, and the status message comes as a notification."""
    failures = []
    if window.getRoleName() != "frame":
        failures.append(f"the window is a {window.getRoleName()!r}, not a frame")
    rows.queryTable().addRowSelection(0)
    time.sleep(0.5)
    announced = notifications_while(lambda: press(seen, "Відтворити"), 2)
    print(f"after play: window {window.getRoleName()}: {window.name!r}, announced {announced}")
    if window.name != "1. 1.mp3":
        failures.append(f"the window is named {window.name!r} while row 1 plays")
    if "1. 1.mp3" not in announced:
        failures.append(f"the started track was not announced: {announced}")
    first = rows.getChildAtIndex(0)
    checked = first.getState().contains(pyatspi.STATE_CHECKED)
    print(f"row 1: checked {checked}, description {first.description!r}")
    if not checked or first.description != "Відтворюється":
        failures.append("the playing row is not checked and described as playing")
    second = rows.getChildAtIndex(1)
    if second.getState().contains(pyatspi.STATE_CHECKED) or "Відтворюється" in second.description:
        failures.append("row 2 says it plays")
    announced = notifications_while(lambda: press(seen, "Очистити список"), 2)
    print(f"after clearing: announced {announced}")
    if announced != [CLEARED]:
        failures.append(f"clearing announced {announced} instead of the message once")
    return failures


def main():
    window = find_window(time.monotonic() + 30)
    if window is None:
        print("the player's window never showed on the accessibility bus", file=sys.stderr)
        return 1
    seen = []
    walk(window, 0, seen)
    failures = []
    for role, name in EXPECTED_NAMES:
        if not any(r == role and n == name for r, n, _ in seen):
            failures.append(f"no {role} named {name!r}")
    lists = [node for role, _, node in seen if role == "list"]
    if len(lists) != 1:
        failures.append(f"{len(lists)} lists instead of one")
    else:
        rows = lists[0]
        print(f"list rows: {rows.childCount}")
        if rows.childCount != 12:
            failures.append(f"the list has {rows.childCount} rows instead of 12")
        else:
            # Tab into the list selects row 1, and the focus ends on that row,
            # after the list's own, so that a reader says the row.
            focused = focus_after_tab(seen)
            print(f"focus after Tab: {focused}")
            if not focused or focused[-1] != "list item: 1. 1.mp3":
                failures.append(f"after Tab into the list the focus went to {focused}")
            last = rows.getChildAtIndex(11)
            print(f"row 12: {last.getRoleName()}: {last.name!r}")
            if last.name != "12. 12.mp3" or last.getRoleName() != "list item":
                failures.append(f"row 12 reads {last.name!r}")
            rows.queryTable().addRowSelection(11)
            time.sleep(0.5)
            if not last.getState().contains(pyatspi.STATE_SELECTED):
                failures.append("row 12 is not selected after selecting it")
            else:
                print("row 12 selected through the reader")
            failures += check_playing(window, seen, rows)
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
