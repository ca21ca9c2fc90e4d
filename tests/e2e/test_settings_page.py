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


def measure(app, window_id, *convert_args):
    path = app.window_screenshot(window_id, os.path.join(app.home, "probe.png"))
    out = waits.run(["convert", path, "-colorspace", "Gray"] + list(convert_args) + ["info:"],
                    what="convert to measure a screenshot", capture_output=True, text=True)
    return float(out.stdout)


def brightness(app, window_id, x, y):
    return measure(app, window_id, "-format", "%%[fx:p{%d,%d}]" % (x, y))


def light_share(app, window_id, x, y, width, height):
    """The share of near-white pixels in a rectangle of the window."""
    return measure(app, window_id, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                   "-threshold", "80%", "-format", "%[fx:mean]")


def open_settings(test, app):
    app.wait_for_window("Cadrelle")
    test.assertEqual(app.windows("^" + SETTINGS + "$"), [])
    test.assertEqual(app.launch_again(["--settings"]), 0)
    settings = app.wait_for_window(SETTINGS)
    # The update section at the top renders the running version from the native side.
    app.wait_for_text(settings, "Installed version 0.1.1")
    return settings


class SettingsPage(unittest.TestCase):
    def test_second_launch_opens_it_and_save_stores_a_check_box(self):
        with harness.App() as app:
            settings = open_settings(self, app)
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

    def test_dark_theme_shows_unticked_check_boxes_as_empty_boxes(self):
        app = harness.App()
        app.env["GTK_THEME"] = "Adwaita:dark"
        with app:
            settings = open_settings(self, app)
            app.keep_screenshot(settings, "settings-dark.png")
            self.assertLess(brightness(app, settings, 4, 4), 0.2)
            # Left of its label, the unticked box and the page around it: nothing glares
            # white there (the engine's own check box is a white square in any scheme).
            x, y = harness.poll(lambda: app.text_position(settings, "Start"), what="the label Start minimized…")
            share = light_share(app, settings, 0, y - 8, max(1, x - 20), 16)
            self.assertEqual(share, 0.0, "near-white share left of the label at %d,%d" % (x, y))
            self.assertEqual(app.stop(), 0)


if __name__ == "__main__":
    harness.ensure_display()
    unittest.main()
