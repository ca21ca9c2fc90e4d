"""A page's print request while the application is locked puts nothing on screen or on disk;
unlocked, printing goes on as the web engine does it."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from support import waits  # noqa: E402

PRINT_DIALOG = "^Print$"


def printed_files(folder):
    return [os.path.join(d, n) for d, _, names in os.walk(folder) for n in names
            if n.lower().endswith((".pdf", ".ps", ".svg"))]


class PrintAndTheLock(unittest.TestCase):
    def test_locked_the_request_is_refused(self):
        import harness
        from standin.session import Session
        lock = harness.app_lock_file("open sesame").encode()
        with Session(data_files={"app-lock.json": lock}) as s:
            s.wait_for_page()
            s.wait(lambda: s.windows("^Orlenta Archive — Locked$"), 30, "the lock window")
            self.assertIs(s.standin.run("print")["value"], True)
            self.assertEqual(s.windows(PRINT_DIALOG, visible_only=False), [])
            self.assertEqual(printed_files(s.home), [])

    def test_unlocked_the_engine_prints(self):
        from standin.session import Session
        with Session() as s:
            s.wait_for_page()
            seq = s.standin.command("print")
            dialog = s.wait(lambda: s.windows(PRINT_DIALOG), 30, "the print dialog")[0]
            # Cancelled as the user would: focus it and press Escape.
            waits.run(["xdotool", "windowraise", dialog], env=s.env, check=True)
            waits.run(["xdotool", "windowfocus", "--sync", dialog], what="the focus on the print dialog", env=s.env)
            waits.run(["xdotool", "key", "Escape"], env=s.env, check=True)
            s.standin.wait_report("done", lambda r: r.get("seq") == seq, 30)
            s.wait(lambda: not s.windows(PRINT_DIALOG), 30, "the print dialog to close")


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
