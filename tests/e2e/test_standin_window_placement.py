"""A window saved larger than the screen, or where no monitor is any more, comes back on the
screen: held to the screen's size, or placed as on a first start. So it is started shown,
and started --minimized then toggled; its page lays itself out in a window of that size,
and the quit on SIGTERM ends with status 0 and saves what was shown."""
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from support import waits  # noqa: E402

ACCOUNT = "^Cadrelle$"


def xdotool(s, *args):
    return subprocess.run(["xdotool", *args], env=s.env, check=True, capture_output=True, text=True,
                          timeout=30).stdout


def geometry(s, window):
    """(x, y, width, height) of the window on the screen."""
    values = dict(line.split("=", 1) for line in xdotool(s, "getwindowgeometry", "--shell", window).split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


class SavedOffTheScreen(unittest.TestCase):
    def test_windows_come_back_on_the_screen_and_are_saved_as_shown(self):
        from standin.session import Session
        # (saved state, where it shows for a screen of width w and height h); no window
        # manager runs, so a window placed as on a first start sits at the screen's corner.
        cases = {
            "larger than the screen": ({"width": 30000, "height": 30000, "x": 0, "y": 0},
                                       lambda w, h: (0, 0, w, h)),
            "the largest size": ({"width": 2147483647, "height": 2147483647}, lambda w, h: (0, 0, w, h)),
            "on a monitor no longer there": ({"width": 1100, "height": 800, "x": -100000, "y": 2000000000},
                                             lambda w, h: (0, 0, 1100, 800)),
        }
        for what, (state, shown_at) in cases.items():
            for args in ([], ["--minimized"]):
                with self.subTest(what, args=args), Session(args=args, data_files={
                        ".window-state.json": json.dumps({"wa-default": state}).encode()}) as s:
                    s.wait_for_page()
                    screen = tuple(int(v) for v in xdotool(s, "getdisplaygeometry").split())
                    expected = shown_at(*screen)
                    if args:
                        self.assertEqual(s.launch_again(["--toggle"]), 0)
                    window = s.wait(lambda: s.windows(ACCOUNT), 30, "the account window shown")[0]
                    seen = []
                    try:
                        s.wait(lambda: seen.append(geometry(s, window)) or seen[-1] == expected, 20,
                               "the window at %s" % (expected,))
                    except TimeoutError as e:
                        raise AssertionError("%s; it is at %s" % (e, seen[-1])) from None

                    def page_size():
                        boxes = s.standin.run("boxes", selector="html")["value"]
                        return boxes and (boxes[0]["width"], boxes[0]["height"])
                    s.wait(lambda: page_size() == expected[2:], 20, "the page laid out in the window")

                    self.assertEqual(waits.ended(s.app, "the application", 10), 0, s.stderr()[-2000:])
                    with open(os.path.join(s.data_dir, ".window-state.json"), encoding="utf-8") as f:
                        saved = json.load(f)["wa-default"]
                    self.assertEqual(tuple(saved.get(k) for k in ("x", "y", "width", "height")), expected)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
