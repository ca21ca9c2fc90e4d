"""Dragging into an account window, end to end: files dragged from another program onto the
open chat arrive in the web client's document input with their names, types and bytes;
a dragged text is the page's own business, as before."""
import hashlib
import os
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from support.session_bus import GI_PYTHON  # noqa: E402

DRAG_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support", "drag_source.py")
# Below the account window (1100x800 at the top left of the screen).
SOURCE_X, SOURCE_Y = 1140, 900


class DragSource:
    """The drag source program, its lines read as they come."""

    def __init__(self, env, args):
        self.lines = []
        self.process = subprocess.Popen([GI_PYTHON, DRAG_SOURCE, str(SOURCE_X), str(SOURCE_Y)] + args, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class FileDrops(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from standin.session import started
        cls.session = started()
        cls.folder = tempfile.mkdtemp(prefix="orlenta-drops-")

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)
        subprocess.run(["rm", "-rf", cls.folder])

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.session.env, check=True, capture_output=True, timeout=30)

    def conversation_point(self):
        """A point on the open conversation (right of the 64 px rail and the 340 px chat
        list), in screen coordinates."""
        s = self.session
        window = s.wait(lambda: s.windows(), 30, "the account window")[0]
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=s.env,
                             capture_output=True, text=True).stdout
        g = dict(line.split("=", 1) for line in out.split() if "=" in line)
        x, y, width, height = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        return x + 404 + (width - 404) // 2, y + height // 2

    def drag(self, args, arrived):
        """Presses on a new drag source, moves onto the conversation until arrived() holds,
        and lets go there."""
        s = self.session
        source = DragSource(s.env, args)
        self.addCleanup(source.close)
        s.wait(lambda: "ready" in source.lines, 30, "the drag source window")
        tx, ty = self.conversation_point()
        step = [0]

        def moved_over():
            # Press on the source again if a busy machine lost the press before the drag began.
            if "begun" not in source.lines:
                if step[0] % 10 == 0:
                    self.xdotool("mouseup", "1", "mousemove", str(SOURCE_X + 60), str(SOURCE_Y + 30), "mousedown", "1")
                step[0] += 1
                return False
            step[0] += 1
            self.xdotool("mousemove", str(tx + step[0] % 3), str(ty))
            return arrived()
        s.wait(moved_over, 60, "the drag over the conversation")
        self.xdotool("mouseup", "1")
        s.wait(lambda: "ended" in source.lines, 30, "the drag to end")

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
        self.drag(["--files"] + paths, highlighted)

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
        self.drag(["--text", "hello from a text drag"], page_sees_it)

        report = s.standin.wait_report("page_drop", timeout=30)
        self.assertEqual(report["text"], "hello from a text drag")
        self.assertNotIn("Files", report["types"])
        self.assertEqual(s.log().count("path(s) at"), drops_before, "the application did not take it")


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
