"""Start-up switches and second launches against the running application: a minimized
start makes the account window without showing it, "--toggle" shows and hides the active
window, closing an account window keeps it in the tray, and a plain second launch brings
it forward again."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from standin import namespace  # noqa: E402

ACCOUNT_WINDOW = "^Cadrelle$"


def shown(s):
    return s.windows(ACCOUNT_WINDOW)


class StartedMinimized(unittest.TestCase):
    def test_window_is_made_hidden_and_the_toggle_shows_and_hides_it(self):
        from standin.session import started
        s = started(args=["--minimized"])
        try:
            # The page loaded, so the window exists; the tray is up; nothing is on screen.
            s.wait(lambda: s.tray().get("Id"), 20, "the tray item")
            self.assertEqual(s.windows(), [])
            self.assertEqual(s.launch_again(["--toggle"]), 0)
            window = s.wait(lambda: shown(s), 20, "the toggle to show the account window")[0]
            self.assertEqual(s.launch_again(["--toggle"]), 0)
            s.wait(lambda: not shown(s), 20, "the toggle to hide it again")
            # Hidden, not gone: the same window, with the page it loaded at start.
            self.assertIn(window, s.windows(ACCOUNT_WINDOW, visible_only=False))
            self.assertEqual(len(s.standin.reports("start")), 1)
        finally:
            s.__exit__(None, None, None)


class CloseToTray(unittest.TestCase):
    def test_closing_hides_the_window_and_a_plain_launch_brings_it_back(self):
        from standin.session import started
        s = started()
        try:
            window = s.wait(lambda: shown(s), 30, "the account window")[0]
            harness.request_close(window, s.env["DISPLAY"])
            s.wait(lambda: not shown(s), 20, "the closed window to hide")
            self.assertTrue(s.alive())
            self.assertIn(window, s.windows(ACCOUNT_WINDOW, visible_only=False))
            # Opening the application again (no switch) brings the primary window forward.
            self.assertEqual(s.launch_again([]), 0)
            s.wait(lambda: window in shown(s), 20, "the window to come back")
            self.assertEqual(len(s.standin.reports("start")), 1)  # not rebuilt, not reloaded
        finally:
            s.__exit__(None, None, None)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
