"""A window moved and resized comes back there after a restart; a window of fixed size comes
back at its saved position but always at its designed size and look, and is saved so."""
import json
import os
import unittest

import harness
from support import waits

ARCHIVE = "Orlenta Archive — Local message archive"
SETTINGS = "Orlenta Archive — Settings"


def geometry(app, window):
    out = waits.run(["xdotool", "getwindowgeometry", "--shell", window], what="the geometry of window " + window,
                    capture_output=True, text=True, env=app.env).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")) if values else None


def settles_at(app, window, expected):
    """Waits until the window has the expected geometry; a timeout names the last one seen."""
    seen = []

    def there():
        seen.append(geometry(app, window))
        return seen[-1] == expected

    try:
        harness.poll(there, 15, what="the geometry %s" % (expected,))
    except waits.WaitTimeout:
        raise AssertionError("window %s is at %s, not %s" % (window, seen[-1], expected)) from None


class WindowState(unittest.TestCase):
    def test_size_and_position_survive_a_restart(self):
        first = harness.App(["--archive"])
        with first:
            window = first.wait_for_window(ARCHIVE)

            # The window may still be settling its first size: ask again until it takes.
            def moved():
                if geometry(first, window) == (130, 90, 600, 610):
                    return True
                waits.run(["xdotool", "windowsize", window, "600", "610", "windowmove", window, "130", "90"],
                          check=True, env=first.env)
                return False

            harness.poll(moved, 30, what="the new geometry")
            self.assertEqual(first.stop(), 0)

            second = harness.App(["--archive"], home=first.home)
            with second:
                settles_at(second, second.wait_for_window(ARCHIVE), (130, 90, 600, 610))
                self.assertEqual(second.stop(), 0)

    def test_a_fixed_size_window_takes_its_saved_position_but_never_a_saved_size(self):
        app = harness.App(["--settings"])
        # What an earlier run could leave: the settings window grown to the screen's height,
        # maximized and without decorations.
        app.seed(".window-state.json", json.dumps({"settings": {
            "width": 440, "height": 1024, "x": 130, "y": 90, "maximized": True, "decorated": False}}))
        with app:
            window = app.wait_for_window(SETTINGS)
            settles_at(app, window, (130, 90, 440, 680))
            # Sized from outside, as by a window manager that does not hold it to its size hints.
            waits.run(["xdotool", "windowsize", window, "520", "900"], check=True, env=app.env)
            settles_at(app, window, (130, 90, 520, 900))
            self.assertEqual(app.stop(), 0)
            with open(os.path.join(app.data_dir, ".window-state.json"), encoding="utf-8") as f:
                saved = json.load(f)["settings"]
            keys = ("x", "y", "width", "height", "maximized", "decorated")
            self.assertEqual(tuple(saved.get(k) for k in keys), (130, 90, 440, 680, False, True))


if __name__ == "__main__":
    harness.ensure_display()
    unittest.main()
