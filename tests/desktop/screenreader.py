"""Reads one program's windows through AT-SPI as a screen reader does and checks them: each
window is a frame, every control a person works has a name, and the named controls given
as ROLE=NAME arguments are there with that role. Prints the tree it read on a failure."""
import sys
import time

import pyatspi

# The roles of controls a person works. A list's or a text box's own scroll bar is part of
# the control it scrolls, which is named.
CONTROLS = {"push button", "toggle button", "check box", "radio button", "slider", "combo box",
            "list", "text", "spin button", "menu item"}


def find_application(name, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.2)
    return None


def role_of(node):
    # Newer AT-SPI (Debian 13's 2.56) names ROLE_PUSH_BUTTON "button"; Debian 12's name is kept.
    if node.getRole() == pyatspi.ROLE_PUSH_BUTTON:
        return "push button"
    return node.getRoleName()


def read(node, depth, out):
    if depth > 0 and not node.getState().contains(pyatspi.STATE_SHOWING):
        return
    out.append((depth, role_of(node), node.name or ""))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            read(child, depth + 1, out)


def main():
    program, wanted = sys.argv[1], sys.argv[2:]
    app = find_application(program)
    if app is None:
        print(f"{program}: not on the accessibility bus")
        return 1
    nodes = []
    problems = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window.getRoleName() != "frame":
            problems.append(f"window {window.name!r} is a {window.getRoleName()}, not a frame")
        read(window, 0, nodes)
    for depth, role, name in nodes:
        if role in CONTROLS and not name.strip():
            problems.append(f"a {role} without a name")
    for w in wanted:
        role, name = w.split("=", 1)
        if (role, name) not in {(r, n) for _, r, n in nodes}:
            problems.append(f"no {role} named {name!r}")
    if problems:
        for depth, role, name in nodes:
            print("  " * depth + f"{role} {name!r}")
        for p in problems:
            print(f"{program}: {p}")
        return 1
    print(f"{program}: {len(nodes)} nodes read, every control named")
    return 0


if __name__ == "__main__":
    sys.exit(main())
