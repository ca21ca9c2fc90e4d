"""Dragging into an account window, end to end: files dragged from another program onto the
open chat arrive in the web client's document input with their names, types and bytes;
a dragged text is the page's own business, as before."""
import hashlib
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from standin.dragging import drag  # noqa: E402


class FileDrops(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from standin.session import started
        cls.session = started()
        cls.folder = tempfile.mkdtemp(prefix="orlenta-drops-")

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_two_files_arrive_in_the_document_input(self):
        s = self.session
        files = {"report.pdf": os.urandom(9 * 1024 * 1024 + 5), "notes \u00e9t\u00e9.txt": b"two lines\nof notes\n"}
        paths = []
        for name, data in files.items():
            path = os.path.join(self.folder, name)
            with open(path, "wb") as out:
                out.write(data)
            paths.append(path)

        def highlighted():
            shown = s.standin.run("element_text", selector='[data-orlenta="drop-highlight"]')
            return shown.get("value") == "Drop to send to Alice"
        drag(s, ["--files"] + paths, highlighted)

        try:
            report = s.standin.wait_report("files_attached", timeout=60)
        except TimeoutError:
            raise AssertionError("no files attached; the log:\n" + s.log()[-3000:])
        self.assertEqual(report["input"], "document-input")
        self.assertEqual(report["files"], [
            {"name": "report.pdf", "type": "application/pdf", "size": len(files["report.pdf"]),
             "sha256": hashlib.sha256(files["report.pdf"]).hexdigest()},
            {"name": "notes \u00e9t\u00e9.txt", "type": "text/plain", "size": len(files["notes \u00e9t\u00e9.txt"]),
             "sha256": hashlib.sha256(files["notes \u00e9t\u00e9.txt"]).hexdigest()},
        ])
        log = s.wait(lambda: "commit ack" in s.log() and s.log(), 20, "the commit's answer in the log")
        self.assertIn(": 2 path(s) at (", log)
        self.assertIn("committed 2 file(s), awaiting ack", log)
        self.assertIn('commit ack: "QUEUED:2"', log)
        self.assertEqual(s.standin.run("element_text", selector='[data-orlenta="drop-highlight"]')["value"], None,
                         "the drop feedback is gone")
        s.standin.run("close_composer")

    def test_a_dragged_text_is_left_to_the_page(self):
        s = self.session
        drops_before = s.log().count("path(s) at")

        def page_sees_it():
            return s.standin.run("drag_over_types").get("value")
        drag(s, ["--text", "hello from a text drag"], page_sees_it)

        report = s.standin.wait_report("page_drop", timeout=30)
        self.assertEqual(report["text"], "hello from a text drag")
        self.assertNotIn("Files", report["types"])
        self.assertEqual(s.log().count("path(s) at"), drops_before, "the application did not take it")


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
