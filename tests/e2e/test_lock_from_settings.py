"""The lock set up, engaged and released through the real settings and lock pages, and the
reset for a forgotten password."""
import json
import os
import unittest

import harness

SETTINGS = "Orlenta Archive — Settings"
LOCKED = "Orlenta Archive — Locked"
ARCHIVE = "Orlenta Archive — Local message archive"


def exact(title):
    return "^" + title + "$"


class LockFromTheSettingsPage(unittest.TestCase):
    def lock_now(self, app, settings):
        app.keep_screenshot(settings, "settings-lock-enabled.png")
        app.click_text(settings, "Lock now")
        return app.wait_for_window(LOCKED)

    def test_set_lock_unlock_and_reset(self):
        app = harness.App(["--settings"])
        app.seed("marker.txt", "left from before the reset")
        with app:
            settings = app.wait_for_window(SETTINGS)
            app.wait_for_text(settings, "Orlenta Archive Settings")

            # The password fields sit just before "Enable app lock" and Save.
            app.keys(settings, *["shift+Tab"] * 4)
            app.type_text(settings, "open sesame")
            app.keys(settings, "Tab")
            app.type_text(settings, "open sesame")
            app.keys(settings, "Tab", "Return")
            lock_file = os.path.join(app.data_dir, "app-lock.json")
            app.wait_for_file(lock_file)
            stored = harness.poll(lambda: read_json(lock_file), what="a readable app-lock.json")
            self.assertTrue(stored["enabled"])
            self.assertTrue(stored["password_phc"].startswith("$argon2id$v=19$m=19456,t=2,p=1$"))

            # Locking hides every window that shows data, the archive's decrypted messages
            # included, and unlocking brings them back.
            self.assertEqual(app.launch_again(["--archive"]), 0)
            app.wait_for_window(ARCHIVE)
            lock = self.lock_now(app, settings)
            harness.poll(lambda: not app.windows(exact(SETTINGS)) and not app.windows(exact(ARCHIVE)),
                         what="settings and archive hidden")

            app.wait_for_text(lock, "Orlenta Archive is locked")
            app.type_text(lock, "open sesame")
            app.keys(lock, "Return")
            harness.poll(lambda: app.windows(exact(SETTINGS)) and app.windows(exact(ARCHIVE)),
                         what="settings and archive back")
            harness.poll(lambda: not app.windows(exact(LOCKED), visible_only=False),
                         what="the lock window gone")

            # Forgotten password: the lock page's reset wipes the data and restarts unlocked.
            lock = self.lock_now(app, settings)
            app.wait_for_text(lock, "Forgot password")
            app.keys(lock, "Tab", "Tab", "Return")  # past Unlock to the reset link
            app.wait_for_text(lock, "Reset Orlenta Archive?")
            app.keep_screenshot(lock, "lock-reset-confirmation.png")
            pid = app.proc.pid
            app.keys(lock, "Return")  # the confirmation starts on its Reset button
            # The reset removes the data folder's files one by one: wait for both.
            harness.poll(lambda: not os.path.exists(lock_file), what="app-lock.json removed")
            harness.poll(lambda: not os.path.exists(os.path.join(app.data_dir, "marker.txt")),
                         what="the rest of the data folder removed")
            app.wait_for_window(SETTINGS)  # the same process image again, with its arguments
            self.assertEqual(app.proc.pid, pid)
            # The old image kept no window state for the new start to find.
            self.assertFalse(os.path.exists(os.path.join(app.data_dir, ".window-state.json")))
            self.assertEqual(app.windows(exact(LOCKED), visible_only=False), [])
            self.assertFalse(os.path.exists(lock_file))
            self.assertEqual(app.stop(), 0)


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except ValueError:
        return None


if __name__ == "__main__":
    harness.ensure_display()
    unittest.main()
