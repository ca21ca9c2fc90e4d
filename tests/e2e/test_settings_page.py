"""The settings window opened by a second launch, and a check box saved from the real page."""
import json
import os
import unittest

import harness
from support import waits

SETTINGS = "Orlenta Archive — Settings"


def settings_file(app):
    try:
        with open(os.path.join(app.data_dir, "settings.json"), encoding="utf-8") as f:
            return json.load(f)
    except (FileNotFoundError, ValueError):
        return None


def brightness(app, window_id, x, y):
    path = app.window_screenshot(window_id, os.path.join(app.home, "probe.png"))
    out = waits.run(["convert", path, "-colorspace", "Gray", "-format", "%%[fx:p{%d,%d}]" % (x, y), "info:"],
                    what="convert to read a pixel", capture_output=True, text=True)
    return float(out.stdout)


class SettingsPage(unittest.TestCase):
    def test_second_launch_opens_it_and_save_stores_a_check_box(self):
        with harness.App() as app:
            app.wait_for_window("Cadrelle")
            self.assertEqual(app.windows("^" + SETTINGS + "$"), [])
            self.assertEqual(app.launch_again(["--settings"]), 0)
            settings = app.wait_for_window(SETTINGS)
            # The update section at the top renders the running version from the native side.
            app.wait_for_text(settings, "Installed version 0.1.1")
            app.keep_screenshot(settings, "settings-light.png")
            # The light scheme: a light page behind dark text.
            self.assertGreater(brightness(app, settings, 4, 4), 0.9)
            self.assertFalse((settings_file(app) or {}).get("archive_enabled", False))

            # With nothing focused, Shift+Tab starts at Save; six steps further back (past
            # Enable app lock, the two password fields, Open message archive… and the
            # retention field) is the archive check box. Space ticks it; Save is six steps on.
            app.keys(settings, *["shift+Tab"] * 7, "space", *["Tab"] * 6, "Return")
            saved = harness.poll(lambda: (settings_file(app) or {}).get("archive_enabled"),
                                 what="archive_enabled saved")
            self.assertIs(saved, True)
            self.assertEqual(app.stop(), 0)


if __name__ == "__main__":
    harness.ensure_display()
    unittest.main()
