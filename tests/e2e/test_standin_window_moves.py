"""Frames never move the window, end to end on the stand-in web client with a throwaway default
browser: a foreign frame that sends the whole window to the web client's own addresses (a
reload of it, a chat with text typed in) or to a page of its own making leaves the page as it
was, with what the user typed; so does the page's own move to about:srcdoc, by a script or a
click. The page's own frames go where it sends them, blank pages included. A new window the
page opens goes where a new window's link goes, but only on a click of the user."""
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from test_standin_links import (ACCOUNT, WithBrowser, click_box, opened_in_browser, parsed, wait_parsed,  # noqa: E402
                                 xdotool)

TYPED = "half a message"


class FramesNeverMoveTheWindow(WithBrowser):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        s = cls.session
        cls.marker = s.standin.run("marker", value="this page load")["value"]
        composer = s.standin.run("boxes", selector=".composer-input")["value"][0]
        window = s.windows(ACCOUNT)[0]
        xdotool(s, "windowfocus", "--sync", window)
        xdotool(s, "mousemove", "--window", window, str(int(composer["left"] + 20)),
                str(int(composer["top"] + composer["height"] / 2)), "click", "1")
        xdotool(s, "type", "--delay", "20", TYPED)
        s.wait(lambda: s.standin.run("element_text", selector=".composer-input")["value"] == TYPED, 30,
               "the text typed in the composer")

    def click(self, box):
        click_box(self.session, box)

    def assert_page_as_it_was(self, loads):
        s = self.session
        # The same page load answers: a window that left it, or loaded it again, would answer
        # from another load or from none.
        self.assertEqual(s.standin.run("marker")["value"], self.marker)
        self.assertEqual(s.standin.run("element_text", selector=".composer-input")["value"], TYPED)
        self.assertEqual(len(s.standin.reports("start")), loads)

    def test_a_move_the_page_did_not_start_leaves_it_as_it_was(self):
        s = self.session
        loads = len(s.standin.reports("start"))
        opened = len(opened_in_browser(self.record))
        frame = {"mode": "go", "when": "now"}
        cases = [
            ("frame", "/?from=frame"),
            ("frame", "/send?phone=15550001&text=hi"),
            ("frame", "https://web.whatsapp.com/"),
            ("frame", "about:srcdoc"),
            ("script", "about:srcdoc"),
            ("click", "about:srcdoc"),
        ]
        for who, to in cases:
            with self.subTest(who=who, to=to):
                if who == "frame":
                    finished = len(s.standin.reports("frame_done"))
                    s.standin.run("overlay_link", in_frame=True, sandbox="allow-scripts allow-top-navigation",
                                  frame_src="/gesture-frame.html#" + urllib.parse.urlencode(dict(frame, to=to)))
                    # Five tries, 100 ms apart: a window that left the page would have taken
                    # the frame away after the first.
                    done = s.wait(lambda: s.standin.reports("frame_done")[finished:], 30, "the frame's five tries")
                    self.assertEqual(done[0]["tries"], 5)
                elif who == "script":
                    self.assertTrue(s.standin.run("navigate", url=to)["ok"])
                else:
                    self.click(s.standin.run("overlay_link", href=to)["value"])
                self.assert_page_as_it_was(loads)
        self.assertEqual(opened_in_browser(self.record)[opened:], [])
        # The engine's navigation API that tells the page's own moves is not the page's.
        self.assertFalse(s.standin.run("traces")["value"]["navigation_api"])
        # The page's own moves go on: its script's (a deep link), and its link's on a click.
        for who, to in (("script", "/send?phone=15550001&text=own"), ("click", "/?own=click")):
            with self.subTest(own=who, to=to):
                loads = len(s.standin.reports("start"))
                if who == "script":
                    s.standin.command("navigate", url=to)
                else:
                    self.click(s.standin.run("overlay_link", href=to)["value"])
                s.wait_for_page(after=loads)
                self.assertIsNone(s.standin.run("marker")["value"])

    def test_the_pages_own_frame_goes_where_the_page_sends_it(self):
        s = self.session
        for args, href in ((dict(src="/link-frame.html"), "https://web.whatsapp.com/link-frame.html"),
                           (dict(src="about:blank"), "about:blank"),
                           (dict(srcdoc="<p>own</p>"), "about:srcdoc"),
                           (dict(src="about:blank#again"), "about:blank#again")):
            with self.subTest(**args):
                self.assertEqual(s.standin.run("own_frame", **args)["value"], {"loaded": True, "href": href})

    def test_a_new_window_the_page_opens_goes_where_its_link_would_on_a_click_only(self):
        s = self.session
        opened = len(opened_in_browser(self.record))
        links = len(parsed(s))
        windows = sorted(s.windows(".", visible_only=False))
        # The page's script alone opens nothing.
        for url in ("https://example.org/unasked", "https://wa.me/15550001?text=unasked"):
            self.assertFalse(s.standin.run("open_window", url=url)["value"])
        # A click of the user on the page's button that opens one: once each.
        self.click(s.standin.run("overlay_link", opens="https://example.org/opened")["value"])
        s.wait(lambda: opened_in_browser(self.record)[opened:], 30, "the throwaway browser given the address")
        self.click(s.standin.run("overlay_link", opens="https://wa.me/15550001?text=opened")["value"])
        self.assertEqual(wait_parsed(s, links + 1, "the opened link at the router")[links:],
                         ["https://wa.me/15550001?text=opened"])
        self.assertEqual(opened_in_browser(self.record)[opened:], ["https://example.org/opened"])
        self.assertEqual(sorted(s.windows(".", visible_only=False)), windows)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
