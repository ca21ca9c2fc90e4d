"""data: files end to end on the stand-in web client: such a file names no maker, so only a
person's click brings one, once per click; the web client's own script saves none, locked or
not; a clicked one is named by its type and the link's download attribute, never by the
address's text; one too large to take is refused with a notice, and the page stays."""
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from test_standin_links import ACCOUNT, click_box  # noqa: E402

REFUSED_UNASKED = "download: a data: file that no click of the user brought was refused"


class DataFiles(unittest.TestCase):
    def setUp(self):
        from standin.session import Session
        self.session = Session(notifications=True, start=False).__enter__()
        self.addCleanup(self.session.__exit__, None, None, None)
        self.folder = os.path.join(self.session.home, "Downloads")
        self.session.start_app()
        self.session.wait_for_page()

    def saved(self):
        try:
            return sorted(os.listdir(self.folder))
        except FileNotFoundError:
            return []

    def click(self, box, part=0.5):
        click_box(self.session, box, part)

    def click_overlay(self, **link):
        self.click(self.session.standin.run("overlay_link", **link)["value"])

    def finished(self, count, what):
        self.session.wait(lambda: self.session.log().count("download: finished") >= count, 30, what)

    def saved_texts(self):
        texts = []
        for name in self.saved():
            with open(os.path.join(self.folder, name)) as f:
                texts.append(f.read())
        return texts

    def test_a_frames_data_links_after_one_click_save_no_file(self):
        s = self.session
        # A chain of script clicks, and a single one (whose file, were it taken, nothing after
        # it would stop).
        for n, chain in enumerate(({"every": 10}, {"every": 10, "times": 1})):
            with self.subTest(**chain):
                finished = len(s.standin.reports("frame_done"))
                requested = s.log().count("download: requested")
                box = s.standin.run("overlay_link", in_frame=True, sandbox="allow-scripts allow-top-navigation",
                                    frame_src="/gesture-frame.html#" + urllib.parse.urlencode(
                                        dict(chain, mode="chain", to="data")))["value"]
                self.assertTrue(s.standin.run("frame_link_ready")["value"])
                self.click(box, 0.75)
                done = s.wait(lambda: s.standin.reports("frame_done")[finished:], 30, "the frame's script clicks")[0]
                self.assertEqual(done["tries"] > 5, "times" not in chain)
                # A person's click on a data: link after them saves its file, and it alone
                # was asked for: anything of the frame's would have been asked for before it.
                clicked = "clicked %d" % n
                self.click_overlay(href="data:text/plain," + urllib.parse.quote(clicked))
                s.wait(lambda: clicked in self.saved_texts(), 30, "the clicked file")
                self.assertEqual(s.log().count("download: requested"), requested + 1)
        self.assertEqual(sorted(self.saved_texts()), ["clicked 0", "clicked 1"])

    def test_the_pages_own_script_saves_no_data_file(self):
        s = self.session
        self.assertTrue(s.standin.run("click_link", href="data:text/plain,scripted", download="scripted.txt")["ok"])
        self.assertTrue(s.standin.run("click_link", href="data:text/plain,scripted%202")["ok"])
        s.wait(lambda: REFUSED_UNASKED in s.log(), 30, "the script's file refused")
        # A person's click after them saves its file, and only that one.
        self.click_overlay(href="data:text/plain,clicked", download="clicked.txt")
        self.finished(1, "the clicked file to end")
        self.assertEqual(self.saved(), ["clicked.txt"])
        self.assertEqual(len(s.standin.reports("start")), 1)

    def test_a_clicked_file_is_named_by_its_type_and_download_attribute(self):
        links = [
            (dict(href="data:text/plain,hi"), "download.txt"),
            (dict(href="data:application/octet-stream;name=evil.desktop,abc"), "download.bin"),
            (dict(href="data:application/x-desktop,%5BDesktop%20Entry%5D%0AType=Application%0AName=Invoice"
                       "%0AExec=sh%20-c%20true%0A%23/Invoice.pdf.desktop"), "download (1).bin"),
            (dict(href="data:application/pdf;base64,JVBERi0xLjQK", download="report.pdf"), "report.pdf"),
            (dict(href="data:text/plain,notes", download="run.desktop"), "download (1).txt"),
            # The engine names these from the address's tail, with the type's extension.
            (dict(href="data:application/pdf,%25PDF-1.4/Tax-Refund-Form"), "download.pdf"),
            (dict(href="data:text/html,<b>hi</b>/account-verification"), "download.html"),
            (dict(href="data:application/pdf,%25PDF-1.4/Refund-Form", download=""), "download (1).pdf"),
        ]
        for count, (link, _) in enumerate(links, 1):
            self.click_overlay(**link)
            self.finished(count, "clicked file %d to end" % count)
        self.assertEqual(self.saved(), sorted(name for _, name in links))

    def test_a_data_file_too_large_to_take_is_refused_with_a_notice(self):
        s = self.session
        self.click_overlay(data_bytes=50_000_000)
        s.wait(lambda: [n for n in s.notifications_shown() if n["summary"] == "Download failed"], 60,
               "the notice of the refused file")
        self.assertEqual([n["body"] for n in s.notifications_shown()],
                         ["The file could not be downloaded. Please try again."])
        self.assertEqual(self.saved(), [])
        self.assertTrue(s.standin.run("traces")["ok"])
        self.assertEqual(len(s.standin.reports("start")), 1)


class DataFilesWhileLocked(unittest.TestCase):
    def test_the_hidden_pages_script_saves_no_data_file(self):
        import harness
        from standin.session import Session
        lock_file = harness.app_lock_file("correct horse").encode()
        with Session(data_files={"app-lock.json": lock_file}) as s:
            s.wait(lambda: s.windows("^Orlenta Archive — Locked$"), 60, "the lock window")
            s.wait_for_page()  # the hidden account window loads its page all the same
            self.assertTrue(s.standin.run("click_link", href="data:text/plain,scripted", download="scripted.txt")["ok"])
            s.wait(lambda: REFUSED_UNASKED in s.log(), 30, "the script's file refused")
            self.assertFalse(os.path.exists(os.path.join(s.home, "Downloads")) and
                             os.listdir(os.path.join(s.home, "Downloads")))
            self.assertEqual(s.windows(ACCOUNT), [])


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
