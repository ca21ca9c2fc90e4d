"""A frame of another site saves no file unasked, end to end on the stand-in web client: its
script's clicks on download links, its own moves to an attachment and a child it sends to one of
the web client's site save nothing; a person's click on its download link saves one file; while
locked it saves nothing at all. The web client's own downloads are saved as before, its own
frames' files too (through redirects, wherever they end), and while locked no notice names them."""
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from standin import namespace  # noqa: E402
from test_standin_links import WithBrowser, click_box  # noqa: E402

PASSWORD = "correct horse"
LOCK_WINDOW = "^Orlenta Archive — Locked$"
REFUSED = "download: a file a frame of another site asked for was refused"


class FramesSaveNothingUnasked(WithBrowser):
    session_options = {"notifications": True, "other_site": True, "data_files": {
        "app-lock.json": harness.app_lock_file(PASSWORD, lock_on_launch=False).encode()}}

    @classmethod
    def prepare(cls):
        cls.folder = os.path.join(cls.session.home, "Downloads")
        os.makedirs(cls.folder)

    def files(self):
        return sorted(os.listdir(self.folder))

    def frame(self, fragment):
        s = self.session
        done = len(s.standin.reports("frame_done"))
        box = s.standin.run("overlay_link", in_frame=True, sandbox="none",
                            frame_src=s.other_site.origin + "/download-frame.html#" + fragment)["value"]
        s.wait(lambda: s.standin.reports("frame_done")[done:], 30, "the frame's tries")
        return box

    def own_download(self, name):
        s = self.session
        self.assertTrue(s.standin.run("receive_file", name=name, text="own bytes")["ok"])
        s.wait(lambda: name in self.files(), 30, "the page's own download " + name)

    def download_notices(self):
        return [n for n in self.session.notifications_shown() if "Download" in n["summary"]]

    def refusals(self):
        return self.session.log().count(REFUSED)

    def test_1_the_frames_script_alone_saves_nothing_a_click_saves_one(self):
        s = self.session
        # (This engine saves no blob: file that a frame's script alone clicks, of whatever origin.)
        # "webself": the frame sends itself to an attachment of the web client's own site, whose
        # address alone would pass for the page's; "child": it sends a child of its own there.
        # Attachments of a type the engine could show are files all the same.
        for how, kind in (("link", None), ("self", None), ("webself", None), ("child", None),
                          ("self", "text/plain"), ("webself", "text/plain"), ("child", "text/plain")):
            with self.subTest(how=how, type=kind):
                refused = self.refusals()
                self.frame("how=%s&every=200&times=10" % how + ("&type=" + kind if kind else ""))
                s.wait(lambda: self.refusals() >= refused + 10, 30, "ten refusals in the log")
                self.own_download("own-%s.txt" % how)
                self.assertEqual([f for f in self.files() if f.startswith("frame-")], [])
        # A person's click on the frame's link saves its file, once.
        box = self.frame("how=link&when=click")
        click_box(s, box)
        s.wait(lambda: "frame-link-0.txt" in self.files(), 30, "the clicked file")
        self.own_download("own-after-click.txt")
        self.assertEqual([f for f in self.files() if f.startswith("frame-")], ["frame-link-0.txt"])
        with open(os.path.join(self.folder, "frame-link-0.txt")) as f:
            self.assertEqual(f.read(), "frame file 0")

    def test_2_the_pages_own_frames_save_their_files_unasked(self):
        s = self.session

        def offered(name, **more):
            return "/standin/download?" + urllib.parse.urlencode(dict(name=name, text="bytes of " + name, **more))

        def redirected(to):
            return "/standin/redirect?" + urllib.parse.urlencode({"to": to})
        # Judged by the frame that asked, wherever its redirects end.
        cases = [
            ("its attachment", "page-frame.bin", offered),
            ("one of a type the engine could show", "page-frame.txt", lambda name: offered(name, type="text/plain")),
            ("one its site redirects it to", "page-frame-redirected.txt", lambda name: redirected(offered(name))),
            ("one of another site its site redirects it to", "page-frame-elsewhere.txt",
             lambda name: redirected(s.other_site.origin + offered(name))),
        ]
        for what, name, src in cases:
            with self.subTest(what):
                refused = self.refusals()
                s.standin.run("own_frame", src=src(name))
                s.wait(lambda: name in self.files(), 30, "the page's frame's file " + name)
                with open(os.path.join(self.folder, name)) as f:
                    self.assertEqual(f.read(), "bytes of " + name)
                self.assertEqual(self.refusals(), refused)

    def test_3_while_locked_a_frame_saves_nothing_and_no_notice_names_a_file(self):
        s = self.session
        notices = self.download_notices()
        s.wait(lambda: "Lock now" in s.tray_menu(), 20, "the tray's lock item")
        s.tray_click("Lock now")
        s.wait(lambda: s.windows(LOCK_WINDOW), 20, "the lock window")
        before = self.files()
        refused = self.refusals()
        self.frame("how=link&every=200&times=5")
        s.wait(lambda: self.refusals() >= refused + 5, 30, "five refusals in the log")
        # The page's own download is saved, and only the log tells of it.
        self.own_download("own-while-locked.txt")
        self.assertEqual(sorted(set(self.files()) - set(before)), ["own-while-locked.txt"])
        s.wait(lambda: "download: no notice while locked" in s.log(), 30, "the log's word on the notice")
        self.assertEqual(self.download_notices(), notices)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
