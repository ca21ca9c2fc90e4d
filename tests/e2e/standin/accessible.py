#!/usr/bin/env python3
"""Prints, as JSON, what the accessibility bus shows of one window of the application:
every node under the top-level frame with the given title, in document order, with its
depth, role, name, text, extents relative to the window and states.

    accessible.py "Orlenta Archive — Local message archive"

Run it with session_bus.GI_PYTHON in the environment the application runs in (the same
session bus, with the accessibility bus started there). It answers [] while no such frame
is found, so callers poll.
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

STATES = ("showing", "visible", "enabled", "sensitive", "checked", "focused")


def describe(node, depth):
    interfaces = node.get_interfaces()
    text = ""
    if "Text" in interfaces:
        text = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)) or ""
    x = y = width = height = 0
    if "Component" in interfaces:
        box = Atspi.Component.get_extents(node, Atspi.CoordType.WINDOW)
        x, y, width, height = box.x, box.y, box.width, box.height
    state_set = node.get_state_set()
    states = [name for name in STATES if state_set.contains(getattr(Atspi.StateType, name.upper()))]
    return {"depth": depth, "role": node.get_role_name(), "name": node.get_name() or "", "text": text.replace("\ufffc", ""),
            "x": x, "y": y, "width": width, "height": height, "states": states}


def walk(node, out, depth=0):
    try:
        out.append(describe(node, depth))
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except Exception:  # a node that went away while it was read
        return
    for child in children:
        if child is not None:
            walk(child, out, depth + 1)


def window_nodes(title):
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(a)
        if application is None:
            continue
        for f in range(application.get_child_count()):
            frame = application.get_child_at_index(f)
            if frame is not None and frame.get_name() == title:
                nodes = []
                walk(frame, nodes)
                return nodes
    return []


if __name__ == "__main__":
    try:
        result = window_nodes(sys.argv[1])
    except Exception:  # the bus or the application is not ready yet
        result = []
    print(json.dumps(result))
