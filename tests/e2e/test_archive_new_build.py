"""Keyring access belongs to one build: after the executable changes (a changed copy of the
whole install tree run from elsewhere), captures answer false and the archive window asks
for access again; once the person allows it with the page's button, the archive written by
the earlier build is listed with the key kept in the keyring, the new build is the approved
one, and captures are stored again."""
import hashlib
import json
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402

ARCHIVE_TITLE = "Orlenta Archive — Local message archive"
PAUSED = "Recording paused. Allow keyring access to resume."


def message(number, body):
    return {"message_id": "false_dock@c.us_3EB0D0C0%04d" % number, "chat": "Harbour office",
            "sender": "Ilse", "body": body, "timestamp": "", "outgoing": False, "deleted": False,
            "source": "dom"}


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).digest()


class NewBuildNeedsAccessAgain(unittest.TestCase):
    def setUp(self):
        from standin.session import executable, started
        self.original = os.path.realpath(executable())
        self.session = started(keyring=True, accessibility=True, data_files={
            "settings.json": json.dumps({"archive_enabled": True}).encode(),
            "archive-approved-build": digest(self.original),
        })
        self.addCleanup(self.session.__exit__, None, None, None)

    def capture(self, record):
        return self.session.standin.run("invoke", cmd="archive_capture", args={"message": record})["value"]

    def marker(self):
        with open(os.path.join(self.session.data_dir, "archive-approved-build"), "rb") as f:
            return f.read()

    def changed_install(self):
        """A copy of the install tree (bin/ and the share/ folder read beside it) whose
        executable differs from the approved one by a few trailing bytes."""
        stage = os.path.dirname(os.path.dirname(self.original))
        copy = os.path.join(self.session.folder, "other-install")
        shutil.copytree(stage, copy, symlinks=True)
        exe = os.path.join(copy, "bin", os.path.basename(self.original))
        with open(exe, "ab") as f:
            f.write(b"\0another build\0")
        return exe

    def test_captures_answer_false_until_access_is_allowed_again(self):
        from standin.page import Page, container_text
        s = self.session
        self.assertEqual(self.capture(message(1, "Crane booked for Tuesday")), {"ok": True, "value": True})

        s.stop()
        s.exe = self.changed_install()
        s.start_app()
        s.wait_for_page(after=1)
        self.assertEqual(self.capture(message(2, "Pilot boards at six")), {"ok": True, "value": False})
        self.assertEqual(self.marker(), digest(self.original))

        s.tray_click("Message archive")
        archive = Page(s, ARCHIVE_TITLE)
        nodes = archive.wait_until(lambda n: any(x["text"] == PAUSED for x in n), "the paused status")
        self.assertFalse(archive.find_all(nodes, role="article"))
        archive.click(archive.find_all(nodes, role="push button", name="Allow keyring access")[0])

        # The earlier build's record, decrypted with the key the keyring kept.
        nodes = archive.wait_until(lambda n: "Crane booked for Tuesday" in container_text(n, "article"),
                                   "the earlier record listed")
        self.assertFalse(archive.find_all(nodes, name="Allow keyring access"))
        self.assertEqual(self.marker(), digest(s.exe))
        self.assertEqual(self.capture(message(2, "Pilot boards at six")), {"ok": True, "value": True})


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
