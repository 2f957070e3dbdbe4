"""The player's window over AT-SPI: the tree, then the names a reader needs."""
import sys
import time

import pyatspi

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
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
