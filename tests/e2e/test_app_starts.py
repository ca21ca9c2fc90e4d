"""The application starts, shows its settings window on an app-protocol page, and quits cleanly."""
import json
import os
import unittest

import harness


class AppStarts(unittest.TestCase):
    def test_settings_window_shows_and_state_is_kept_on_quit(self):
        with harness.App(["--settings"]) as app:
            window = app.wait_for_window("Orlenta Archive — Settings")
            app.wait_for_log("=== session start ===")
            app.wait_for_painted(window)  # the app-protocol page rendered
            shot = app.screenshot(os.path.join(app.home, "started.png"))
            self.assertGreater(os.path.getsize(shot), 0)
            self.assertEqual(app.stop(), 0)
            with open(os.path.join(app.data_dir, ".window-state.json"), encoding="utf-8") as f:
                state = json.load(f)
            self.assertIn("settings", state)
            self.assertNotIn("visible", state["settings"])
            self.assertGreater(state["settings"]["width"], 0)


if __name__ == "__main__":
    harness.ensure_display()
    unittest.main()
