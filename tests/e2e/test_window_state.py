"""A window moved and resized comes back there after a restart."""
import unittest

import harness
from support import waits

TITLE = "Orlenta Archive — Settings"


def geometry(app, window):
    out = waits.run(["xdotool", "getwindowgeometry", "--shell", window], what="the geometry of window " + window,
                    capture_output=True, text=True, env=app.env).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")) if values else None


class WindowState(unittest.TestCase):
    def test_size_and_position_survive_a_restart(self):
        first = harness.App(["--settings"])
        with first:
            window = first.wait_for_window(TITLE)

            # The window may still be settling its first size: ask again until it takes.
            def moved():
                if geometry(first, window) == (130, 90, 500, 610):
                    return True
                waits.run(["xdotool", "windowsize", window, "500", "610", "windowmove", window, "130", "90"],
                          check=True, env=first.env)
                return False

            harness.poll(moved, 30, what="the new geometry")
            self.assertEqual(first.stop(), 0)

            second = harness.App(["--settings"], home=first.home)
            with second:
                window = second.wait_for_window(TITLE)
                harness.poll(lambda: geometry(second, window) == (130, 90, 500, 610), 30,
                             what="the saved geometry")
                self.assertEqual(second.stop(), 0)


if __name__ == "__main__":
    harness.ensure_display()
    unittest.main()
