#!/usr/bin/python3
"""Reads a running program over the session's accessibility bus, as a screen reader does.

  atspi_read.py tree <pid>     one JSON line per shown object of the program's windows
  atspi_read.py listen <pid>   prints "ready", then one JSON line per focus, state or selection
                               event of the program until standard input closes

The walk is bounded in depth and count, so a runaway tree ends it instead of hanging it.
"""
import json
import os
import sys

import pyatspi
from gi.repository import GLib

MAX_DEPTH = 48
MAX_OBJECTS = 20000


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.GError:
            continue
    return None


def states_of(acc):
    states = acc.getState()
    names = {
        pyatspi.STATE_FOCUSABLE: "focusable",
        pyatspi.STATE_FOCUSED: "focused",
        pyatspi.STATE_SHOWING: "showing",
        pyatspi.STATE_VISIBLE: "visible",
        pyatspi.STATE_SELECTED: "selected",
        pyatspi.STATE_CHECKED: "checked",
        pyatspi.STATE_EXPANDED: "expanded",
        pyatspi.STATE_EXPANDABLE: "expandable",
        pyatspi.STATE_EDITABLE: "editable",
    }
    return [name for state, name in names.items() if states.contains(state)]


def extents(acc):
    try:
        box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return [box.x, box.y, box.width, box.height]
    except (NotImplementedError, GLib.GError):
        return []


def describe(acc, path):
    return {
        "path": path,
        "extents": extents(acc),
        "role": acc.getRoleName(),
        "name": acc.name or "",
        "description": acc.description or "",
        "states": states_of(acc),
    }


def step(acc):
    """One step of an object's path: its role, and the start of its name where it has one."""
    name = (acc.name or "").replace("/", " ")
    return acc.getRoleName() + ("[%s]" % name[:24] if name else "")


def tree(pid):
    app = application(pid)
    if app is None:
        print(json.dumps({"error": "no application with pid %d on the bus" % pid}))
        return 1
    count = 0
    stack = [(app, "application", 0)]
    while stack and count < MAX_OBJECTS:
        acc, path, depth = stack.pop()
        try:
            info = describe(acc, path)
            children = acc.childCount
        except GLib.GError:
            continue
        count += 1
        if depth > 0 and "showing" not in info["states"]:
            continue
        print(json.dumps(info, ensure_ascii=False))
        if depth >= MAX_DEPTH:
            continue
        for i in reversed(range(children)):
            try:
                child = acc.getChildAtIndex(i)
            except GLib.GError:
                continue
            if child is not None:
                stack.append((child, path + "/" + step(child), depth + 1))
    return 0


def listen(pid):
    def on_event(event):
        source = event.source
        try:
            if source is None or source.get_process_id() != pid:
                return
            line = {"type": event.type, "detail": event.detail1, "role": source.getRoleName(),
                    "name": source.name or ""}
        except GLib.GError:
            return
        print(json.dumps(line, ensure_ascii=False), flush=True)

    types = ["object:state-changed:focused", "object:state-changed:selected",
             "object:state-changed:expanded", "object:state-changed:checked",
             "object:selection-changed", "object:active-descendant-changed", "focus:"]
    pyatspi.Registry.registerEventListener(on_event, *types)

    def stdin_closed(fd, condition):
        if os.read(fd, 4096) == b"":
            pyatspi.Registry.stop()
            return False
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, stdin_closed)
    print("ready", flush=True)
    pyatspi.Registry.start()
    return 0


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("tree", "listen"):
        print(__doc__, file=sys.stderr)
        return 2
    pid = int(sys.argv[2])
    return tree(pid) if sys.argv[1] == "tree" else listen(pid)


if __name__ == "__main__":
    sys.exit(main())
