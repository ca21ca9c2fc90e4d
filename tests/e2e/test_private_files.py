"""What the application writes stays the user's own, even under a permissive umask and home."""
import os
import stat
import unittest

import harness

SETTINGS = "Orlenta Archive — Settings"


def open_to_others(root):
    """Every path under root that group or others may use. The web engine's own files inside
    an account's web-data folder are left out: that folder keeps everyone else out."""
    found = []
    for folder, dirs, files in os.walk(root):
        if os.path.basename(os.path.dirname(folder)) == "webdata":
            dirs[:] = files[:] = []
        for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
            mode = os.lstat(name).st_mode
            if not stat.S_ISLNK(mode) and mode & 0o077:
                found.append("%s %o" % (os.path.relpath(name, root), stat.S_IMODE(mode)))
    return sorted(set(found))


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


class PrivateFiles(unittest.TestCase):
    def test_data_and_log_folders_are_closed_to_others(self):
        old_umask = os.umask(0o022)
        try:
            app = harness.App()
            os.chmod(app.home, 0o755)
            # A data folder left open by an older run is tightened at start.
            app.seed("settings.json", "{}")
            os.chmod(app.data_dir, 0o755)
            os.chmod(os.path.join(app.data_dir, "settings.json"), 0o644)
            with app:
                app.wait_for_window("Cadrelle")
                self.assertEqual(app.launch_again(["--settings"]), 0)
                settings = app.wait_for_window(SETTINGS)
                app.wait_for_text(settings, "Orlenta Archive Settings")
                # The archive check box, then Save (as the settings page test walks there).
                app.keys(settings, *["shift+Tab"] * 7, "space", *["Tab"] * 6, "Return")
                harness.poll(lambda: "archive_enabled\": true" in read(os.path.join(app.data_dir, "settings.json")),
                             what="settings saved")
                # From Save back past Enable app lock and the second field to the first.
                app.keys(settings, *["shift+Tab"] * 3)
                app.type_text(settings, "open sesame")
                app.keys(settings, "Tab")
                app.type_text(settings, "open sesame")
                app.keys(settings, "Tab", "Return")
                app.wait_for_file(os.path.join(app.data_dir, "app-lock.json"))
                app.wait_for_file(app.log_path)
                self.assertEqual(app.stop(), 0)
                self.assertTrue(os.path.isdir(os.path.join(app.data_dir, "webdata")))
                # The log's folder and the application's folder that holds it.
                for root in (app.data_dir, os.path.dirname(os.path.dirname(app.log_path))):
                    self.assertEqual(open_to_others(root), [], root)
        finally:
            os.umask(old_umask)


if __name__ == "__main__":
    harness.ensure_display()
    unittest.main()
