"""Every dialog and box the window opens gives the keyboard back to the window,
on the control the user left, as a screen reader sees it over AT-SPI: the frame
is active again and the control (or the list's row) is focused. Driven by keys,
as a user without a mouse drives it, on an X server without a window manager."""
import os
import subprocess
import sys
import time

import pyatspi

TITLE = "Ostrel Player 2.0"
HOME = os.environ["OSTREL_FOCUS_HOME"]


def app_windows():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is not None:
                yield window


def wait_for(what, predicate, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            value = predicate()
        except Exception:  # a node that went away while it was read
            value = None
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def main_window():
    for window in app_windows():
        if window.getRoleName() == "frame":
            return window
    return None


def showing_window(name):
    """A window of the program other than the main one, named `name` and shown."""
    for window in app_windows():
        if (window.name == name and window.getRoleName() != "frame"
                and window.getState().contains(pyatspi.STATE_SHOWING)):
            return window
    return None


def focused(node):
    """The role and name of the focused node below `node`, or None."""
    states = node.getState()
    if node.getRoleName() == "list" and states.contains(pyatspi.STATE_FOCUSED):
        for index in range(min(node.childCount, 50)):
            row = node.getChildAtIndex(index)
            if row is not None and row.getState().contains(pyatspi.STATE_FOCUSED):
                return f"{row.getRoleName()}: {row.name}"
        return f"list: {node.name}"
    if states.contains(pyatspi.STATE_FOCUSED) and node.getRoleName() != "frame":
        return f"{node.getRoleName()}: {node.name}"
    if node.getRoleName() == "list":
        return None
    for child in node:
        if child is not None:
            found = focused(child)
            if found:
                return found
    return None


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "60", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def row_count(window):
    for child in window:
        if child is not None and child.getRoleName() == "list":
            return child.childCount
    return -1


class Walk:
    def __init__(self, window):
        self.window = window
        self.failures = []

    def expect(self, step, control):
        """The frame is active again and `control` has the focus."""
        def back():
            return (self.window.getState().contains(pyatspi.STATE_ACTIVE)
                    and focused(self.window) == control)
        try:
            wait_for(f"{control} after {step}", back, 10)
            print(f"ok: after {step}: active, focus on {control!r}")
        except AssertionError:
            active = self.window.getState().contains(pyatspi.STATE_ACTIVE)
            self.failures.append(f"after {step}: frame active {active}, "
                                 f"focus on {focused(self.window)!r} instead of {control!r}")
            print("FAIL: " + self.failures[-1])

    def through(self, name, keys_in, step, control):
        """Opens the window `name` with `keys_in`, answers it with `step`."""
        key(*keys_in)
        dialog = wait_for(f"the window {name!r}", lambda: showing_window(name))
        wait_for(f"{name!r} active", lambda: dialog.getState().contains(pyatspi.STATE_ACTIVE))
        time.sleep(0.5)
        step()
        wait_for(f"{name!r} gone", lambda: showing_window(name) is None)
        self.expect(f"{name!r}", control)


def main():
    window = wait_for("the player's window", main_window, 30)
    wait_for("the window's title", lambda: window.name == TITLE)
    walk = Walk(window)
    plus = "push button: Додати теку"
    walk.expect("start", plus)

    # The folder picker, answered with a folder: the import runs and ends.
    def pick_music():
        type_text(os.path.join(HOME, "music"))
        key("Return")
    walk.through("Оберіть теку", ["space"], pick_music, plus)
    wait_for("the imported rows", lambda: row_count(window) == 9)
    walk.expect("the import", plus)
    # The folder picker, cancelled.
    walk.through("Оберіть теку", ["space"], lambda: key("Escape"), plus)

    # A message box from the list: the row stays focused.
    key("Tab")
    first_row = "list item: 1. 1.mp3"
    walk.expect("Tab into the list", first_row)
    walk.through(TITLE, ["space"], lambda: key("Return"), first_row)

    # The playlist picker and the save picker, from the list's menu.
    walk.through("Оберіть плейліст", ["Menu", "Down", "Return"], lambda: key("Escape"),
                 first_row)

    def save_as():
        type_text(os.path.join(HOME, "saved"))
        key("Return")
    walk.through("Зберегти плейліст як", ["Menu", "Down", "Down", "Return"], save_as,
                 first_row)
    if not os.path.exists(os.path.join(HOME, "saved.m3u8")):
        walk.failures.append("the save picker saved nothing")

    # The type dialog, reached backwards from "+": its button hides it.
    key("shift+Tab")
    walk.expect("Shift+Tab", plus)
    key("shift+Tab")
    types = "push button: Тип файлів"
    walk.expect("Shift+Tab", types)
    walk.through("Змінити тип файлів ", ["space"], lambda: key("Tab", "space"), types)

    print(f"{len(walk.failures)} failed")
    return 1 if walk.failures else 0


if __name__ == "__main__":
    sys.exit(main())
