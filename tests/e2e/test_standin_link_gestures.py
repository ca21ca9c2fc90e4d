"""One person's press opens one thing, and only in the document it went to, end to end on the
stand-in web client with a throwaway default browser that records every launch: a foreign
frame that chains script clicks (to the whole window or to new windows) after one real click
opens the browser once; a key on the page's own link opens it once; a key held down in a
frame, or handed back by the engine after its release, is one press; a key is not lent to what
a later key does (a frame the Tab key moves into, another key in a frame); a click or a key in
the page is not lent to a frame: not to one that clicks its own link when it loses the focus,
nor to a frame's ticking script or running chain of clicks; a frame that sends the window to an
address of another scheme leaves the web client as it was, click or not."""
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from test_standin_links import ACCOUNT, WithBrowser, asked_of, opened_in_browser, xdotool  # noqa: E402

LANDING = "http://foreign.example/landing"  # the frame's own link, clicked by a person


SANDBOX = "allow-scripts allow-top-navigation allow-forms allow-popups"


class OnePressOpensOneThing(WithBrowser):
    def frame(self, tab_first=False, **args):
        """Lays the foreign gesture frame over the page's top left corner; answers its box."""
        s = self.session
        box = s.standin.run("overlay_link", in_frame=True, sandbox=SANDBOX, tab_first=tab_first,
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
        """A person's click on the web client's own page, beside the frame; answers once the
        page has the focus."""
        s = self.session
        focused = len(s.standin.reports("page_focused"))
        self.click(700, 500)
        s.wait(lambda: s.standin.reports("page_focused")[focused:] or s.standin.run("has_focus")["value"], 30,
               "the page to take the focus")

    def key(self, *keys, action="key"):
        """Keys the person types (or, by `action`, holds down or lets go) in the focused window."""
        xdotool(self.session, action, *keys)

    def saved(self):
        try:
            return sorted(os.listdir(os.path.join(self.session.home, "Downloads")))
        except FileNotFoundError:
            return []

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
        for every, target in ((10, "_top"), (120, "_top"), (10, "_blank")):
            with self.subTest(every=every, target=target):
                opened = len(opened_in_browser(self.record))
                finished = len(s.standin.reports("frame_done"))
                self.click_plain(self.frame(mode="chain", every=every, to="web", target=target))
                chain = self.done(finished, "chain", "the frame's chain of clicks")
                self.assertGreater(chain["tries"], 5)
                self.assertEqual(self.sentinel(opened), [LANDING])
        # After a key pressed in the frame, the chain's first click counts as the person's. The
        # frame's handler keeps the key long enough for its release to come first, then clicks:
        # the engine hands the key back to the window after both, and it still counts once.
        opened = len(opened_in_browser(self.record))
        finished = len(s.standin.reports("frame_done"))
        focused = len(s.standin.reports("frame_focused"))
        self.click_plain(self.frame(mode="chain", every=10, to="web", on="keydown", slow=300))
        s.wait(lambda: s.standin.reports("frame_focused")[focused:], 30, "the frame to take the focus")
        self.key("Return")
        self.done(finished, "chain", "the frame's chain of clicks")
        self.assertEqual(self.sentinel(opened), ["http://foreign.example/chain-0", LANDING])
        self.assertEqual(asked_of(s, "foreign.example"), [])

    def test_a_key_held_down_in_a_frame_is_one_press(self):
        s = self.session
        for how, target, to in (("link", "_top", "web"), ("form", "_top", "web"), ("form", "_blank", "web"),
                                ("link", "_top", "data")):
            with self.subTest(how=how, target=target, to=to):
                opened = len(opened_in_browser(self.record))
                saved = self.saved()
                tries = len(s.standin.reports("frame_try"))
                focused = len(s.standin.reports("frame_focused"))
                refusals = lambda: s.log().count("no click of the user started it")  # noqa: E731
                refused = refusals()
                self.click_plain(self.frame(mode="keys", how=how, target=target, to=to))
                s.wait(lambda: s.standin.reports("frame_focused")[focused:], 30, "the frame to take the focus")
                self.key("Return", action="keydown")
                repeats = lambda: [r for r in s.standin.reports("frame_try")[tries:] if r.get("repeat")]  # noqa: E731
                s.wait(lambda: len(repeats()) >= 5, 30, "the held key to repeat in the frame")
                self.key("Return", action="keyup")
                # Everything the frame did was decided before the sentinel's link.
                launched = self.sentinel(opened)
                # A page that keeps trying is heard once in ten seconds, not once a try.
                self.assertLessEqual(refusals() - refused, 1, "refusals logged for one held key")
                if to == "web":
                    self.assertEqual(len(launched), 2, launched)
                    self.assertTrue(launched[0].startswith("http://foreign.example/keys-0"), launched)
                else:
                    self.assertEqual(launched, [LANDING])
                    s.wait(lambda: len(self.saved()) > len(saved), 30, "the key's data: file")
                    self.assertEqual(len(self.saved()), len(saved) + 1)

    def test_a_key_is_not_lent_to_what_a_later_key_does(self):
        s = self.session
        # A key in the page, then Tab into a frame whose focus handler clicks its link; a key in
        # a frame, then another key there whose handler clicks its link.
        for first, then in (("Return", "Tab"), ("space", "Tab"), ("Return", "a")):
            with self.subTest(first=first, then=then):
                opened = len(opened_in_browser(self.record))
                if then == "Tab":
                    finished = len(s.standin.reports("frame_done"))
                    self.frame(mode="focus", tab_first=True)
                    self.click_page()
                    self.key(first)
                    for _ in range(60):
                        self.key("Tab")
                        if s.standin.reports("frame_done")[finished:]:
                            break
                    self.done(finished, "focus", "the frame's click on taking the focus")
                else:
                    tries = len(s.standin.reports("frame_try"))
                    focused = len(s.standin.reports("frame_focused"))
                    self.click_plain(self.frame(mode="keys", key=then))
                    s.wait(lambda: s.standin.reports("frame_focused")[focused:], 30, "the frame to take the focus")
                    self.key(first, then)
                    s.wait(lambda: s.standin.reports("frame_try")[tries:], 30, "the frame's click on the later key")
                self.assertEqual(self.sentinel(opened), [LANDING])

    def test_a_key_in_the_page_lends_nothing_to_a_frames_running_chain(self):
        s = self.session
        opened = len(opened_in_browser(self.record))
        finished = len(s.standin.reports("frame_done"))
        tries = len(s.standin.reports("frame_try"))
        keys = len(s.standin.reports("page_key"))
        box = self.frame(mode="chain", every=10, to="web", **{"for": 3000})
        # A click on the frame starts its chain, which carries the engine's gesture of that
        # click for a second; a click on the page and a key in it come well within it.
        window = s.windows(ACCOUNT)[0]
        xdotool(s, "windowfocus", "--sync", window)
        xdotool(s, "mousemove", "--window", window, str(int(box["x"] + box["width"] / 2)),
                str(int(box["y"] + box["height"] * 3 / 4)), "click", "1",
                "mousemove", "--window", window, "700", "500", "click", "1", "key", "Return")
        key = s.wait(lambda: s.standin.reports("page_key")[keys:], 30, "the key in the page")[0]
        chain = self.done(finished, "chain", "the frame's chain of clicks")
        started = s.standin.reports("frame_try")[tries]["at"]
        self.assertLess(key["at"] - started, 500)
        self.assertGreater(chain["tries"], 5)
        self.assertEqual(self.sentinel(opened), [LANDING])

    def test_a_key_counts_where_the_focus_is_after_the_window_moved_on(self):
        s = self.session
        # The focus in a frame as the page loads anew: the new page starts without the focus.
        for where in ("frame", "page"):
            with self.subTest(key_in=where):
                focused = len(s.standin.reports("frame_focused"))
                self.click_plain(self.frame(mode="keys", key="Enter"))
                s.wait(lambda: s.standin.reports("frame_focused")[focused:], 30, "the frame to take the focus")
                loads = len(s.standin.reports("start"))
                s.standin.command("reload")
                s.wait_for_page(after=loads)
                opened = len(opened_in_browser(self.record))
                if where == "frame":
                    # A click into a frame of the new page tells nothing of the focus.
                    focused = len(s.standin.reports("frame_focused"))
                    tries = len(s.standin.reports("frame_try"))
                    self.click_plain(self.frame(mode="keys", key="Enter"))
                    s.wait(lambda: s.standin.reports("frame_focused")[focused:], 30, "the frame to take the focus")
                    self.key("Return")
                    s.wait(lambda: s.standin.reports("frame_try")[tries:], 30, "the frame's click on the key")
                    expected = "http://foreign.example/keys-0"
                else:
                    expected = "https://example.org/keyed-after-reload"
                    s.standin.run("overlay_link", href=expected)
                    self.click_page()
                    self.assertTrue(s.standin.run("focus", selector="#overlay-link")["value"])
                    self.key("Return")
                self.assertEqual(self.sentinel(opened), [expected, LANDING])

    def test_a_key_on_the_pages_own_link_opens_it_once(self):
        s = self.session
        for target in (None, "_blank"):
            with self.subTest(target=target):
                opened = len(opened_in_browser(self.record))
                href = "https://example.org/keyed-%s" % target
                s.standin.run("overlay_link", href=href, target=target)
                self.click_page()  # the keys go to the page
                self.assertTrue(s.standin.run("focus", selector="#overlay-link")["value"])
                self.key("Return")
                self.assertEqual(self.sentinel(opened), [href, LANDING])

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
