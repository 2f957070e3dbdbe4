"""Drives the player by keys while Orca runs, and prints Orca's speech per step."""
import os
import re
import subprocess
import sys
import time

LOG = sys.argv[1]
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(?:\{|$)", re.MULTILINE)


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "150", *names], check=True)


def log_size():
    return os.path.getsize(LOG) if os.path.exists(LOG) else 0


def said_since(offset):
    with open(LOG, encoding="utf-8", errors="replace") as log:
        log.seek(offset)
        return [m.group(1) for m in SPOKEN.finditer(log.read())]


def step(name, action, settle=5.0):
    offset = log_size()
    action()
    time.sleep(settle)
    said = said_since(offset)
    print(f"== {name}")
    for line in said:
        print(f"   {line!r}")
    if not said:
        print("   (silent)")
    return said


def main():
    time.sleep(6)  # the window comes up, Orca finds it
    step("start", lambda: None, 0.5)
    step('"+" by keyboard (Space)', lambda: key("space"))
    step("import (Enter: the picker opens in the music folder)", lambda: key("Return"), 4)
    step("Tab into the list", lambda: key("Tab"))
    # The levelling choices: each spoken by name, the one taken as checked.
    step("Menu on the list", lambda: key("Menu"))
    step("Down four times, to the levelling submenu",
         lambda: key("Down", "Down", "Down", "Down"))
    step("Right, into it", lambda: key("Right"))
    step("Down", lambda: key("Down"))
    step("Down", lambda: key("Down"))
    step("Escape twice, back to the list", lambda: key("Escape", "Escape"))
    step('find ("tw")', lambda: key("t", "w"))
    step("Enter", lambda: key("Return"), 3)
    step("Ctrl+P", lambda: key("ctrl+p"))
    step("Ctrl+Right", lambda: key("ctrl+Right"), 3)
    step("Delete", lambda: key("Delete"))
    step('"-" (Shift+Tab three times, Space)', lambda: key("shift+Tab", "shift+Tab", "shift+Tab",
                                                           "space"), 3)
    step("Ctrl+Z", lambda: key("ctrl+z"))
    step("Ctrl+Down (volume)", lambda: key("ctrl+Down"))
    step('Tab four times from "-" to the volume', lambda: key("Tab", "Tab", "Tab", "Tab"))
    step("Left on the volume", lambda: key("Left"))
    step("(nothing more)", lambda: None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
