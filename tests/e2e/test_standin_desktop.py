"""What the web client's page tells the desktop, end to end: the unread count in its title
reaches the tray, and its notifications reach the notification server once per
de-duplication window, whichever way the page raises them."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402


class PageToDesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from standin.session import started
        cls.session = started(notifications=True)

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)

    def tray_label(self, label, what):
        s = self.session
        return s.wait(lambda: s.tray().get("XAyatanaLabel") == label and s.tray(), 20, what)

    def test_unread_title_reaches_the_tray(self):
        s = self.session
        s.standin.run("set_title", title="(3) WhatsApp")
        tray = self.tray_label("3", "the tray to show 3")
        self.assertEqual(tray["Title"], "3")
        # A title without a count clears it again.
        s.standin.run("set_title", title="WhatsApp")
        tray = self.tray_label("", "the tray count to clear")
        self.assertEqual(tray["Title"], "Orlenta Archive")

    def test_notification_shows_once_within_the_window(self):
        s = self.session
        key = {"title": "Alice", "body": "Are you there?"}
        # The page path twice and the service-worker path once, all within the window.
        self.assertTrue(s.standin.run("notify_page", **key)["ok"])
        self.assertTrue(s.standin.run("notify_page", **key)["ok"])
        worker = s.standin.run("notify_worker", **key)
        self.assertTrue(worker["ok"], worker)
        # A different notification after them: once it is shown, the repeats would be too.
        s.standin.run("notify_worker", title="Bob", body="Marker")
        shown = s.wait(lambda: [n for n in s.notifications_shown() if n["body"] == "Marker"] and
                       s.notifications_shown(), 20, "the marker notification")
        alice = [n for n in shown if n["summary"] == "Alice"]
        self.assertEqual(alice, [{"summary": "Alice", "body": "Are you there?", "appname": "Orlenta Archive"}])
        self.assertEqual(len([n for n in shown if n["summary"] == "Bob"]), 1)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
