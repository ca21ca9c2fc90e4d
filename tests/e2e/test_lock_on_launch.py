"""A lock set up to engage on launch holds the application until the right password is typed
into the real lock page."""
import unittest

import harness

LOCKED = "Orlenta Archive — Locked"
SETTINGS = "^Orlenta Archive — Settings$"
ACCOUNT = "^Cadrelle$"


class LockOnLaunch(unittest.TestCase):
    def test_starts_locked_and_only_the_right_password_unlocks(self):
        app = harness.App()
        app.seed("app-lock.json", harness.app_lock_file("correct horse"))
        with app:
            lock = app.wait_for_window(LOCKED)
            self.assertEqual(app.windows(ACCOUNT), [])  # built hidden

            # A second launch asking for the settings brings up the lock window instead.
            self.assertEqual(app.launch_again(["--settings"]), 0)

            app.wait_for_text(lock, "Orlenta Archive is locked")
            app.type_text(lock, "wrong horse")
            app.keys(lock, "Return")
            app.wait_for_text(lock, "Wrong password.")
            app.keep_screenshot(lock, "lock-wrong-password.png")
            # The page has had a command answered since the second launch was handed over.
            self.assertEqual(app.windows(SETTINGS, visible_only=False), [])
            self.assertEqual(app.windows(ACCOUNT), [])
            self.assertEqual(app.windows("^" + LOCKED + "$"), [lock])

            app.type_text(lock, "correct horse")
            app.keys(lock, "Return")
            harness.poll(lambda: app.windows(ACCOUNT), 30, what="the account window back")
            harness.poll(lambda: not app.windows("^" + LOCKED + "$", visible_only=False), 30,
                         what="the lock window gone")
            self.assertEqual(app.stop(), 0)


if __name__ == "__main__":
    harness.ensure_display()
    unittest.main()
