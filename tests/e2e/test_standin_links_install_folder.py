"""The links button from an install folder whose name holds a space ("Orlenta Archive"): a
WhatsApp link opened afterwards with xdg-open, in a session without a desktop environment
(xdg-open then runs the handler entry itself and knows no quotes), reaches the running
application's page."""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402

SETTINGS = "Orlenta Archive — Settings"
LINK = "whatsapp://send?phone=4915112345678&text=from%20xdg-open"
# What xdg-open reads to pick a desktop environment's own opener.
DESKTOP_VARIABLES = ("XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                     "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "BROWSER")


def parsed(s):
    return [r["link"] for r in sorted(s.standin.reports("link_parsed"), key=lambda r: (r["load"], r["n"]))]


class LinksFromAFolderWithASpace(unittest.TestCase):
    def test_a_link_opened_with_xdg_open_reaches_the_running_application(self):
        from standin.page import Page
        from standin.session import Session, executable
        with Session(start=False, accessibility=True, args=["--settings"]) as s:
            install = os.path.join(s.folder, "Orlenta Archive")
            shutil.copytree(os.path.dirname(os.path.dirname(executable())), install, symlinks=True)
            s.exe = os.path.join(install, "bin", "orlenta-archive")
            s.start_app()
            s.wait_for_page()

            settings = Page(s, SETTINGS)
            settings.click(settings.scrolled_to(role="push button", name="Use Cadrelle for links"))
            settings.wait_for(role="push button", name="Cadrelle is the default for WhatsApp links")

            env = {k: v for k, v in s.env.items() if k not in DESKTOP_VARIABLES}
            with open(os.path.join(s.folder, "xdg-open-output.txt"), "wb") as out:
                # Output to a file: a copy started in the background must hold no pipe of ours.
                status = subprocess.run(["xdg-open", LINK], env=env, cwd=s.home, stdin=subprocess.DEVNULL,
                                        stdout=out, stderr=out, timeout=60).returncode
            with open(os.path.join(s.folder, "xdg-open-output.txt"), "rb") as f:
                self.assertEqual(status, 0, f.read().decode(errors="replace"))
            links = s.wait(lambda: parsed(s), 30, "the link at the page's router")
            self.assertEqual(links, ["whatsapp://send?phone=4915112345678&text=from%20xdg-open"])


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
