#!/usr/bin/python3
"""Lays a window over part of the screen and takes it away again, as a menu or a prompt
does, and tells how soon the uncovered part shows again what it showed before.

    cover_window.py X Y WIDTH HEIGHT [BOUND]

It reads the area (from the root window, as a screenshot does) until two readings agree
and prints "ready", then shows a window of a colour no page uses (override-redirect, as
menus are, so the focus stays where it was) over the area, and prints "covered" once the
screen shows it. It then hides the window and reads the area every 10 ms: "repainted S"
once the area shows what it showed before, S seconds after the server took the window
away; "stale S N" when BOUND seconds (3 unless told) pass first, N pixels still differing.
"never covered" when the window does not show within 10 s. The last reading is saved as
PNG into $COVER_SHOT, when set.
"""
import os
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, Gdk, Gtk  # noqa: E402

COVER = (255, 0, 255)  # magenta
SAME = 4  # channel difference still counted as the same colour (the grey is 9 from white)


def say(line):
    print(line, flush=True)


def pixels(pixbuf):
    """The pixbuf's pixels as (r, g, b) tuples, row by row."""
    data, stride, channels = pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()
    return [tuple(data[row * stride + col * channels:row * stride + col * channels + 3])
            for row in range(pixbuf.get_height()) for col in range(pixbuf.get_width())]


def differing(a, b):
    """How many pixels of two readings differ by more than SAME in a channel."""
    return sum(1 for p, q in zip(a, b) if any(abs(p[c] - q[c]) > SAME for c in range(3)))


def main():
    x, y, width, height = (int(v) for v in sys.argv[1:5])
    bound = float(sys.argv[5]) if len(sys.argv) > 5 else 3.0
    root = Gdk.get_default_root_window()
    display = Gdk.Display.get_default()

    def read():
        return Gdk.pixbuf_get_from_window(root, x, y, width, height)

    # A blinking caret or a line of antialiased text may differ: 1 % of the pixels.
    def same(a, b):
        return differing(a, b) <= width * height // 100

    before = pixels(read())
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        time.sleep(0.1)
        now = pixels(read())
        if now == before:
            break
        before = now
    say("ready")

    window = Gtk.Window(type=Gtk.WindowType.POPUP)
    window.move(x, y)
    window.set_size_request(width, height)
    style = Gtk.CssProvider()
    style.load_from_data(b"window { background: #%02x%02x%02x; }" % COVER)
    window.get_style_context().add_provider(style, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)

    def uncover():
        window.hide()
        display.sync()
        started = time.monotonic()
        while True:
            shot = read()
            now = pixels(shot)
            elapsed = time.monotonic() - started
            if same(now, before):
                say("repainted %.3f" % elapsed)
                break
            if elapsed > bound:
                say("stale %.3f %d" % (elapsed, differing(now, before)))
                break
            # The application draws while this waits; nothing here needs the main loop.
            time.sleep(0.01)
        if os.environ.get("COVER_SHOT"):
            shot.savev(os.environ["COVER_SHOT"], "png", [], [])
        Gtk.main_quit()

    cover_deadline = time.monotonic() + 10

    def check_covered():
        if all(p == COVER for p in pixels(read())):
            say("covered")
            uncover()
            return False
        if time.monotonic() > cover_deadline:
            say("never covered")
            Gtk.main_quit()
            return False
        return True

    window.show_all()
    GLib.timeout_add(20, check_covered)
    Gtk.main()


if __name__ == "__main__":
    main()
