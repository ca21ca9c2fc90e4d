"""The tray menu's "Quit", clicked over D-Bus as a desktop's tray host would, ends the
application with status 0."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from support import waits  # noqa: E402


class TrayQuit(unittest.TestCase):
    def test_quit_ends_the_application_with_status_0(self):
        from standin.session import started
        s = started()
        try:
            s.wait(lambda: "Quit" in s.tray_menu(), 20, "the tray menu")
            s.tray_click("Quit")
            self.assertEqual(waits.exited(s.app, 30, "the application to quit"), 0)
        finally:
            s.__exit__(None, None, None)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
