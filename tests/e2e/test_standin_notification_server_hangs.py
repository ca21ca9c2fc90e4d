"""A notification server that takes every call and never answers holds up nothing: after
a page's notice, "--toggle" still hides the account window at once, page commands and the
tray still answer, and the notice is dropped with its log line once its wait is over."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402

ACCOUNT_WINDOW = "^Cadrelle$"
DROPPED = ("notify::show dispatched (plugin returned Err(the notice was dropped: no answer from the "
           "notification server within 5000 ms))")


class NotificationServerHangs(unittest.TestCase):
    def test_windows_commands_and_tray_stay_responsive(self):
        from standin.session import Session
        from support.silent_notification_server import silent_notification_server
        with Session(start=False) as s, silent_notification_server(s.env) as server:
            s.start_app()
            s.wait_for_page()
            s.wait(lambda: s.windows(ACCOUNT_WINDOW), 30, "the account window")
            self.assertTrue(s.standin.run("notify_page", title="Anna", body="Are you there?")["ok"])
            s.wait(server.calls, 20, "the notice to reach the server")

            # While the server holds the call, the main thread still serves everything; a
            # blocked one would hold each of these for as long as the server keeps silent.
            answer = s.standin.run("invoke", timeout=4, cmd="dlog", args={"msg": "still answering"})
            self.assertEqual(answer, {"ok": True, "value": {"ok": True, "value": None}})
            self.assertEqual(s.launch_again(["--toggle"]), 0)
            s.wait(lambda: not s.windows(ACCOUNT_WINDOW), 4, "the toggle to hide the account window")
            s.wait(lambda: s.tray_menu(), 4, "the tray menu")

            s.wait(lambda: DROPPED in s.log(), 20, "the unanswered notice to be dropped")
            self.assertNotIn("Notify", server.calls())  # a dropped notice is not sent on later


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
