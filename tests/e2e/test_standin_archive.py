"""Message capture end to end: the conversation shown in the stand-in web client lands in
the encrypted archive (archiving on, this build approved, a real keyring), an added
message is captured, a deleted one is marked deleted, and a page notification is archived
too. Observed in the archive database itself."""
import hashlib
import json
import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def capture_in_this_build():
    """The page-side capture and the archive commands both exist in this source tree."""
    folder = os.path.join(ROOT, "page-scripts", "main")
    page = any("archive: scan text_nodes=" in open(os.path.join(folder, n), encoding="utf-8").read()
               for n in os.listdir(folder))
    return page and os.path.exists(os.path.join(ROOT, "src", "archive", "archive_capture.cpp"))


@unittest.skipUnless(capture_in_this_build(), "message capture is not in this build yet")
class CaptureFromTheWebClient(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from standin.session import executable, started
        with open(os.path.realpath(executable()), "rb") as exe:
            approval = hashlib.sha256(exe.read()).digest()
        cls.session = started(keyring=True, data_files={
            "settings.json": json.dumps({"archive_enabled": True}).encode(),
            "archive-approved-build": approval,
        })

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)

    def rows(self):
        path = os.path.join(self.session.data_dir, "message-archive.sqlite3")
        if not os.path.exists(path):
            return []
        try:
            with sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5) as db:
                return db.execute("SELECT account_id, source, deleted_at, ciphertext FROM archived_messages "
                                  "ORDER BY id").fetchall()
        except sqlite3.OperationalError:
            return []  # the table is not made yet

    def wait_rows(self, test, what):
        return self.session.wait(lambda: test(self.rows()) and self.rows(), 30, what)

    def test_conversation_additions_deletions_and_notifications(self):
        s = self.session
        # The two text messages of the open conversation (the voice message has no text).
        rows = self.wait_rows(lambda r: len(r) >= 2, "the conversation in the archive")
        self.assertEqual([(a, src, d) for a, src, d, _ in rows], [("default", "dom", None)] * 2)
        for *_, ciphertext in rows:
            self.assertNotIn(b"Hello from the stand-in", ciphertext)
            self.assertNotIn(b"Hi Alice", ciphertext)

        # An edited message (same id, new text) is stored again in place.
        # (The first two rows may have landed in either order.)
        before = {ciphertext for *_, ciphertext in rows}
        s.standin.run("edit_message", id="false_alice@c.us_3EB0AAAA0001", text="Hello, edited")
        rows = self.wait_rows(lambda r: len(before - {c for *_, c in r}) == 1, "the edited message")
        self.assertEqual(len(rows), 2)

        s.standin.run("add_message", id="false_alice@c.us_3EB0AAAA0010", text="A new line", sender="Alice")
        rows = self.wait_rows(lambda r: len(r) == 3, "the added message")
        s.standin.run("delete_message", id="false_alice@c.us_3EB0AAAA0010")
        rows = self.wait_rows(lambda r: r[2][2] is not None, "the deletion mark")
        self.assertEqual([d is None for _, _, d, _ in rows], [True, True, False])

        s.standin.run("notify_page", title="Bob", body="Lunch?")
        rows = self.wait_rows(lambda r: any(src == "notification" for _, src, _, _ in r), "the notification")
        self.assertEqual(len(rows), 4)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
