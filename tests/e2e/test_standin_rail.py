"""The chat-list rail on the stand-in web client: the navigation column narrows to a rail
with the Chats control on top and the list buttons under it, the web client's other
navigation controls and its filter strip out of sight, and the custom lists read from its
list menu. ORLENTA_RAIL_SHOT names a file to keep a screenshot of the window in."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from support import waits  # noqa: E402

LISTS_AFTER_PROBE = ["Избранное", "New order 4", "New customer", "Paid 1", "Pending payment", "Order complete",
                     "Important", "Follow up", "Lead", "Test", "Suppliers"]


class Rail(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from standin.session import started
        cls.session = started()

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)

    def boxes(self, selector):
        answer = self.session.standin.run("boxes", selector=selector)
        self.assertTrue(answer["ok"], answer)
        return answer["value"]

    def test_rail_under_the_chats_control(self):
        s = self.session
        buttons = s.wait(lambda: [b["label"] for b in self.boxes("[data-orlenta-lists-panel] button")] ==
                         LISTS_AFTER_PROBE and self.boxes("[data-orlenta-lists-panel] button"), 30,
                         "the rail to list the custom lists from the menu")
        rail = self.boxes("[data-orlenta-root-rail]")[0]
        chats = self.boxes("[data-orlenta-chats-proxy]")[0]
        self.assertEqual((rail["left"], rail["width"]), (0, 85))
        self.assertEqual(chats["label"], "Chats")
        self.assertGreaterEqual(buttons[0]["top"], chats["top"] + chats["height"])
        for b in buttons:
            self.assertEqual(b["height"], 72, b)
            self.assertGreaterEqual(b["left"], 0)
            self.assertLessEqual(b["left"] + b["width"], 85)
        tops = [b["top"] for b in buttons]
        self.assertEqual(tops, sorted(tops))
        self.assertEqual(self.boxes("[data-orlenta-total-unread]")[0]["text"], "3")

        hidden = self.boxes('[data-orlenta-hidden-chat-ui="true"]')
        self.assertTrue(all(h["width"] == 0 and h["height"] == 0 for h in hidden), hidden)
        names = {h["label"] for h in hidden} | {h["text"] for h in hidden}
        self.assertIn("Archived", names)
        self.assertIn("chat-list-filters", names)
        for control in ("Status", "Channels", "Communities", "Settings", "Profile"):
            self.assertEqual(self.boxes('[aria-label="%s"]' % control)[0]["width"], 0, control)
        self.assertTrue(self.boxes("#list-menu")[0]["width"] == 0, "the list menu is closed again")

        # The conversation column still fills the window exactly, and follows it when resized.
        window = s.windows()[0]
        for size in (None, ("900", "700"), ("1250", "900")):
            if size:
                waits.run(["xdotool", "windowsize", window, *size], env=s.env, check=True)
                s.wait(lambda: self.boxes("html")[0]["width"] == int(size[0]), 20, "the page at its new width")
            page = self.boxes("html")[0]
            main = self.boxes("#main")[0]
            self.assertAlmostEqual(main["left"] + main["width"], page["width"], delta=1,
                                   msg=(size, main["left"], main["width"], page["width"]))

        shot = os.environ.get("ORLENTA_RAIL_SHOT")
        if shot:
            window = s.windows()[0]
            waits.run(["xdotool", "windowraise", window], env=s.env, check=True)
            path = os.path.join(s.folder, "rail.png")
            waits.run(["import", "-window", window, path], 60, env=s.env, check=True, capture_output=True)
            shutil.copyfile(path, shot)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
