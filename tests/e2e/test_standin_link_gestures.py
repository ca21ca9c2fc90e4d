"""One person's press opens one thing, and only in the document it went to, end to end on the
stand-in web client with a throwaway default browser that records every launch: a foreign
frame that chains script clicks after one real click opens the browser once; a click on the
page is not lent to a frame that clicks its own link when it loses the focus; keys pressed in
the page lend nothing to a frame's ticking script; a frame that sends the window to an address
of another scheme leaves the web client as it was, click or not."""
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from test_standin_links import ACCOUNT, WithBrowser, asked_of, opened_in_browser, xdotool  # noqa: E402

LANDING = "http://foreign.example/landing"  # the frame's own link, clicked by a person


class OnePressOpensOneThing(WithBrowser):
    def frame(self, **args):
        """Lays the foreign gesture frame over the page's top left corner; answers its box."""
        s = self.session
        box = s.standin.run("overlay_link", in_frame=True, sandbox="allow-scripts allow-top-navigation",
                            frame_src="/gesture-frame.html#" + urllib.parse.urlencode(args))["value"]
        self.assertTrue(s.standin.run("frame_link_ready")["value"])
        return box

    def click(self, x, y):
        s = self.session
        window = s.windows(ACCOUNT)[0]
        xdotool(s, "windowfocus", "--sync", window)
        xdotool(s, "mousemove", "--window", window, str(int(x)), str(int(y)), "click", "1")

    def click_link(self, box):
        """A person's click on the frame's link (its top half)."""
        self.click(box["x"] + box["width"] / 2, box["y"] + box["height"] / 4)

    def click_plain(self, box):
        """A person's click on the frame's plain text (its bottom half)."""
        self.click(box["x"] + box["width"] / 2, box["y"] + box["height"] * 3 / 4)

    def click_page(self):
        """A person's click on the web client's own page, beside the frame."""
        self.click(700, 500)

    def done(self, before, mode, what):
        """The first end of a series of the frame's `mode` reported after `before` reports."""
        s = self.session
        return s.wait(lambda: [r for r in s.standin.reports("frame_done")[before:] if r["mode"] == mode], 30, what)[0]

    def sentinel(self, before):
        """A person's click on a plain foreign frame's link to the whole window, decided after
        everything before it; answers every launch of the browser since `before`."""
        s = self.session
        box = s.standin.run("overlay_link", in_frame=True, href="")["value"]
        self.assertTrue(s.standin.run("frame_link_ready")["value"])
        count = opened_in_browser(self.record)[before:].count(LANDING)
        self.click_link(dict(box, height=box["height"] * 2))
        record = self.record
        s.wait(lambda: opened_in_browser(record)[before:].count(LANDING) > count, 30, "the link clicked in the frame")
        return opened_in_browser(record)[before:]

    def test_a_chain_of_script_clicks_after_one_click_opens_the_browser_once(self):
        s = self.session
        for every in (10, 120):
            with self.subTest(every=every):
                opened = len(opened_in_browser(self.record))
                finished = len(s.standin.reports("frame_done"))
                self.click_plain(self.frame(mode="chain", every=every, to="web"))
                chain = self.done(finished, "chain", "the frame's chain of clicks")
                self.assertGreater(chain["tries"], 5)
                self.assertEqual(self.sentinel(opened), [LANDING])
        # After a key pressed in the frame, the chain's first click counts as the person's.
        opened = len(opened_in_browser(self.record))
        finished = len(s.standin.reports("frame_done"))
        focused = len(s.standin.reports("frame_focused"))
        self.click_plain(self.frame(mode="chain", every=10, to="web", on="keydown"))
        s.wait(lambda: s.standin.reports("frame_focused")[focused:], 30, "the frame to take the focus")
        xdotool(s, "key", "--window", s.windows(ACCOUNT)[0], "Return")
        self.done(finished, "chain", "the frame's chain of clicks")
        self.assertEqual(self.sentinel(opened), ["http://foreign.example/chain-0", LANDING])
        self.assertEqual(asked_of(s, "foreign.example"), [])

    def test_a_click_on_the_page_is_not_lent_to_a_frame_losing_the_focus(self):
        s = self.session
        opened = len(opened_in_browser(self.record))
        focused = len(s.standin.reports("frame_focused"))
        finished = len(s.standin.reports("frame_done"))
        box = self.frame(mode="lend")
        self.click_plain(box)
        s.wait(lambda: s.standin.reports("frame_focused")[focused:], 30, "the frame to take the focus")
        self.click_page()
        self.assertEqual(self.done(finished, "lend", "the frame's click on losing the focus")["tries"], 1)
        # A real click on a frame's link still opens it, once.
        self.assertEqual(self.sentinel(opened), [LANDING])
        self.assertEqual(asked_of(s, "foreign.example"), [])

    def test_keys_pressed_in_the_page_lend_nothing_to_a_frames_ticking_script(self):
        s = self.session
        opened = len(opened_in_browser(self.record))
        finished = len(s.standin.reports("frame_done"))
        tries = lambda: len(s.standin.reports("frame_try"))  # noqa: E731
        # The frame's clicks stop the page's own loads meanwhile: it ticks for a while only.
        # Each key is followed by its clicks, whether it came before they started or not.
        self.frame(mode="tick", **{"for": 8000})
        self.click_page()
        window = s.windows(ACCOUNT)[0]
        for _ in range(3):
            before = tries()
            xdotool(s, "key", "--window", window, "Return")
            s.wait(lambda: tries() >= before + 3, 30, "the frame's clicks after the key")
        self.done(finished, "tick", "the frame's ticking to end")
        self.assertEqual(self.sentinel(opened), [LANDING])

    def test_a_frame_sending_the_window_to_another_scheme_leaves_the_page(self):
        s = self.session
        opened = len(opened_in_browser(self.record))
        loads = len(s.standin.reports("start"))
        for to in ("ftp://example.org/file", "about:blank", "mailto:someone@example.org", "orlenta-test:thing",
                   "view-source:https://web.whatsapp.com/"):
            for when in ("now", "click"):
                with self.subTest(to=to, when=when):
                    finished = len(s.standin.reports("frame_done"))
                    box = self.frame(mode="go", to=to, when=when)
                    if when == "click":
                        self.click_plain(box)
                    # Five tries, 100 ms apart: a window that loaded the web client again
                    # would have taken the frame away after the first.
                    self.assertEqual(self.done(finished, "go", "the frame's five tries")["tries"], 5)
                    self.assertTrue(s.standin.run("traces")["ok"])
                    self.assertEqual(len(s.standin.reports("start")), loads)
        self.assertEqual(opened_in_browser(self.record)[opened:], [])


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
