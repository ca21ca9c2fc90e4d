#!/usr/bin/python3
"""Claims the screen's compositing-manager selection (_NET_WM_CM_S0) without compositing
anything, so that GTK programs on the display read the screen as composited and choose as
they would under a compositor. Prints "claimed" once the server has it, and keeps it until
its standard input closes.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, Gdk, Gtk  # noqa: E402


def main():
    owner = Gtk.Invisible()
    owner.realize()
    selection = Gdk.Atom.intern("_NET_WM_CM_S0", False)  # the display's only screen
    if not Gdk.selection_owner_set(owner.get_window(), selection, Gdk.CURRENT_TIME, False):
        raise SystemExit("the selection is held by another program")
    Gdk.Display.get_default().sync()
    print("claimed", flush=True)
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, lambda *_: Gtk.main_quit())
    Gtk.main()


if __name__ == "__main__":
    main()
