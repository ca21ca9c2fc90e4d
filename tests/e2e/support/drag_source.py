#!/usr/bin/python3
"""A small window that starts a drag when the pointer presses on it, as a file manager or
a text editor would: the drag offers the files given as "text/uri-list", or a text as
"text/plain" only. Drive it with xdotool (press on it, move onto the target, release).

    drag_source.py X Y --files /tmp/a.pdf /tmp/b.txt
    drag_source.py X Y --text "hello"

It opens its 120x60 window at X, Y and prints "ready" once the X server shows it, then
"begun" when a drag starts and "ended" when it is over.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, Gdk, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


def main():
    x, y, kind, values = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4:]
    if kind == "--files":
        target = "text/uri-list"
        uris = [GLib.filename_to_uri(path, None) for path in values]
    else:
        target = "text/plain"
        text = " ".join(values)

    window = Gtk.Window(title="drag source")
    window.set_default_size(120, 60)
    window.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    window.add(box)
    box.add_events(Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.BUTTON_RELEASE_MASK |
                   Gdk.EventMask.BUTTON_MOTION_MASK)

    def press(widget, event):
        targets = Gtk.TargetList.new([Gtk.TargetEntry.new(target, 0, 0)])
        widget.drag_begin_with_coordinates(targets, Gdk.DragAction.COPY, 1, event, -1, -1)
        return True

    def data_get(widget, context, data, info, time):
        if target == "text/uri-list":
            data.set_uris(uris)
        else:
            data.set_text(text, -1)

    box.connect("button-press-event", press)
    box.connect("drag-data-get", data_get)
    box.connect("drag-begin", lambda *a: say("begun"))
    box.connect("drag-end", lambda *a: say("ended"))
    window.connect("map-event", lambda *a: say("ready"))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
