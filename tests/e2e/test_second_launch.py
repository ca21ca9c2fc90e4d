"""A second launch hands its arguments to the running instance and ends."""
import unittest

import harness


class SecondLaunch(unittest.TestCase):
    def test_second_launches_are_forwarded(self):
        with harness.App(["--settings"]) as app:
            app.wait_for_window("Orlenta Archive — Settings")
            for args in (["--archive"], ["whatsapp://send?phone=123"], []):
                self.assertEqual(app.launch_again(args), 0, args)
                self.assertTrue(app.alive(), args)
            # Still one application with one settings window. (Polled: a search can miss
            # windows while other tests' windows come and go.)
            harness.poll(lambda: len(app.windows("^Orlenta Archive — Settings$")) == 1, 30,
                         what="exactly one settings window")
            self.assertEqual(app.stop(), 0)


if __name__ == "__main__":
    harness.ensure_display()
    unittest.main()
