"""Updates against a stand-in update host: a "release" event brings the new version to the
settings page and to the account window's card, "Later" puts the card away, the download
shows progress and ends ready, the install swaps a throwaway install tree (removing what a
killed install left beside it, which also goes at the next start) and the restarted program
is the new version, all of it bound by file modes as an ordinary user is; a missing
package is a clear failure, and so is a download that stalls, long before its time limit;
and with no window focused one notification is posted per version. Runs the test build of
the executable, which has the tests' update key compiled in."""
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402

SETTINGS = "Orlenta Archive — Settings"
ACCOUNT = "Cadrelle"
SHOTS = os.environ.get("ORLENTA_SHOTS")  # a folder to keep the screenshots in


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class UpdatesFromTheHost(unittest.TestCase):
    def start(self, notifications=False, args=(), published=None, modes_bind=False, before_start=None):
        """Starts the program on a throwaway install tree; published: a release the host
        already offers when the program makes its first check; modes_bind: the program is bound
        by file modes as an ordinary user is, and the package's modes are unusable ones that
        the install must mend; before_start: called with the session before the program starts."""
        from standin.session import Session
        from update_host.host import UpdateHost, install_tree, package_of, test_builds
        session = Session(start=False, accessibility=True, notifications=notifications, args=args,
                          modes_bind=modes_bind).__enter__()
        self.addCleanup(session.__exit__, None, None, None)
        self.stage = os.environ["ORLENTA_STAGE"]
        this_release, next_release = test_builds()
        self.next_release = next_release
        self.install = os.path.join(session.folder, "install")
        session.exe = install_tree(self.stage, this_release, self.install)
        self.package = package_of(self.stage, next_release, unusable_modes=modes_bind)
        self.host = UpdateHost(session)
        if published:
            self.host.publish(published, self.package)
        if before_start:
            before_start(session)
        session.start_app()
        self.session = session
        return session

    def shot(self, page, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            page.screenshot(os.path.join(SHOTS, name))

    def settings_page(self):
        from standin.page import Page
        self.session.tray_click("Settings")
        page = Page(self.session, SETTINGS)
        page.wait_for(role="heading", name="App updates")
        return page

    def announced(self, version):
        """Publishes the release and announces it on the event stream."""
        s = self.session
        s.wait(lambda: self.host.streams() >= 1, 60, "the listener's connection")
        self.host.publish(version, self.package, notes="Faster start")
        self.host.announce("release")

    def plant_old_tree(self, session, name=".install.update-0123456789ab"):
        """Beside the install tree, what an install killed right after its swap leaves: the
        old tree under a staging name, with folders its owner may not write or even read."""
        stale = os.path.join(session.folder, name)
        shutil.copytree(self.install, stale, symlinks=True)
        os.chmod(os.path.join(stale, "share", "orlenta-archive", "icons"), 0o000)
        os.chmod(os.path.join(stale, "bin"), 0o555)
        return stale

    def test_release_event_card_later_download_and_install(self):
        # Bound by modes, as an ordinary user: the package's unusable modes must be mended, and
        # the old trees' folders opened up to be removed.
        from standin.page import Page
        s = self.start(modes_bind=True)
        s.wait_for_page()
        settings = self.settings_page()
        settings.wait_for(contains="Installed version 0.1.1")

        self.announced("0.2.0")
        settings.wait_for(contains="Cadrelle 0.2.0 is available")
        settings.wait_for(role="push button", name="Download update")
        self.shot(settings, "update-available.png")

        # The card of the active account window, above the chat list.
        account = Page(s, ACCOUNT)
        s.tray_click("WhatsApp")
        account.wait_for(role="landmark", name="Application update", timeout=60)
        self.assertEqual(s.standin.run("invoke", cmd="update_notice", args={"action": "read"})["value"],
                         {"ok": True, "value": "0.2.0"})
        self.shot(account, "update-card.png")
        account.click(account.wait_for(role="push button", name="Later"))
        account.wait_until(lambda n: not account.find_all(n, name="Application update"), "the card put away")
        notices = os.path.join(s.data_dir, "update-notices.json")
        with open(notices) as f:
            self.assertIn('"later":"0.2.0"', f.read())

        # The download, slowed so that its progress shows.
        self.host.bytes_per_second = max(len(self.package) // 4, 1)
        settings = self.settings_page()
        settings.click(settings.wait_for(role="push button", name="Download update"))
        settings.wait_for(contains="Downloading 0.2.0")
        settings.wait_for(role="progress bar")
        self.shot(settings, "update-downloading.png")
        settings.wait_for(contains="Version 0.2.0 is ready to install.", timeout=90)
        self.shot(settings, "update-ready.png")
        self.assertIn(("/packages/orlenta-archive-0.2.0.tar.gz", "application/octet-stream"), self.host.requests())

        # What an install killed midway left beside the tree goes with the next install; a
        # link of a staging name is not ours, and neither is what it points to.
        self.plant_old_tree(s)
        elsewhere = os.path.join(s.folder, "elsewhere")
        os.makedirs(elsewhere)
        with open(os.path.join(elsewhere, "keep.txt"), "w") as f:
            f.write("keep")
        planted_link = ".install.update-aaaaaaaaaaaa"
        os.symlink(elsewhere, os.path.join(s.folder, planted_link))

        # The install swaps the tree and the program starts again from it: the new version.
        pid = s.app.pid
        settings.click(settings.wait_for(role="push button", name="Restart to update"))
        with open(self.next_release, "rb") as f:
            expected = f.read()
        exe = os.path.join(self.install, "bin", "orlenta-archive")
        s.wait(lambda: read_bytes(exe) == expected, 60, "the new program in the install tree")
        self.assertEqual(s.app.pid, pid)
        s.wait_for_page(after=1)
        settings = self.settings_page()
        settings.wait_for(contains="Installed version 0.2.0", timeout=60)
        leftovers = [n for n in os.listdir(s.folder) if n.startswith(".install.update-")]
        self.assertEqual(leftovers, [planted_link])
        with open(os.path.join(elsewhere, "keep.txt")) as f:
            self.assertEqual(f.read(), "keep")

    def test_the_old_tree_a_killed_install_left_goes_at_the_next_start(self):
        stale = []
        s = self.start(modes_bind=True, before_start=lambda session: stale.append(self.plant_old_tree(session)))
        s.wait(lambda: not os.path.lexists(stale[0]), 60, "the old tree beside the install removed")
        s.wait_for_page()

    def test_missing_package_is_a_failure_and_the_release_stays_available(self):
        s = self.start()
        s.wait_for_page()
        settings = self.settings_page()
        s.wait(lambda: self.host.streams() >= 1, 60, "the listener's connection")
        self.host.publish("0.2.0", self.package, serve=False)
        self.host.announce("release")
        settings.click(settings.wait_for(role="push button", name="Download update"))
        settings.wait_for(contains="Update failed. Download request failed with status: 404 Not Found")
        settings.wait_for(role="push button", name="Download update")

    def test_stalled_download_fails_within_the_stall_window_and_can_be_started_again(self):
        # The package's first part comes slowly, then nothing more on an open connection: a
        # transfer under 1 KiB/s for 30 s fails, long before the download's 300-s limit.
        stall_window = 30
        s = self.start()
        s.wait_for_page()
        settings = self.settings_page()
        s.wait(lambda: self.host.streams() >= 1, 60, "the listener's connection")
        self.host.bytes_per_second = 256 * 1024
        self.host.hold_after = 512 * 1024
        self.addCleanup(self.host.release)
        self.host.publish("0.2.0", self.package)
        self.host.announce("release")
        settings.click(settings.wait_for(role="push button", name="Download update"))
        settings.wait_for(contains="Downloading 0.2.0")
        s.wait(lambda: self.host.held() == 1, 30, "the host holding the package's connection")
        stalled = time.monotonic()
        settings.wait_for(contains="Update failed. Download request failed: Timeout was reached",
                          timeout=stall_window + 30)
        waited = time.monotonic() - stalled
        self.assertGreater(waited, stall_window - 5, "failed before the stall window had passed")
        self.assertEqual(self.host.held(), 1, "the host ended the response; the program did not give up")
        settings.wait_for(role="push button", name="Download update")
        self.host.release()
        s.wait(lambda: self.host.held() == 0, 10, "the held connection released")

    def test_one_notification_per_version_while_no_window_has_focus(self):
        # Offered from the start: the check at start-up finds it (published later, only the
        # next periodic check ten minutes on would).
        s = self.start(notifications=True, args=["--minimized"], published="0.2.0")
        s.wait(lambda: any("0.2.0" in str(n) for n in s.notifications_shown()), 60, "the notification")
        s.wait(lambda: self.host.streams() >= 1, 60, "the listener's connection")
        checks = sum(1 for path, _ in self.host.requests() if path == "/latest.json")
        self.host.announce("release")
        s.wait(lambda: sum(1 for p, _ in self.host.requests() if p == "/latest.json") > checks, 30,
               "the forced check")
        shown = [n for n in s.notifications_shown() if "0.2.0" in str(n)]
        self.assertEqual(len(shown), 1, shown)
        self.assertIn("Version 0.2.0 is available.", str(shown[0]))


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
