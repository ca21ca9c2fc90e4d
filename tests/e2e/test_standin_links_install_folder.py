"""The links button from an install folder whose name holds a space ("Orlenta Archive"): a
WhatsApp link opened afterwards with xdg-open, in a session without a desktop environment
(xdg-open then runs the handler entry itself and knows no quotes), reaches the running
application's page. From a folder whose name holds a line break and a command, the entry
still starts only the application, through GIO as through xdg-open."""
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


def open_link(s, opener, link):
    """Opens the link with `opener` ("xdg-open" without a desktop environment, or GIO's own
    "gio open") from the home folder; fails the test with the opener's output."""
    env = {k: v for k, v in s.env.items() if k not in DESKTOP_VARIABLES}
    output = os.path.join(s.folder, "opener-output.txt")
    command = ["xdg-open", link] if opener == "xdg-open" else ["gio", "open", link]
    with open(output, "wb") as out:
        # Output to a file: a copy started in the background must hold no pipe of ours.
        status = subprocess.run(command, env=env, cwd=s.home, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=out, timeout=60).returncode
    with open(output, "rb") as f:
        return status, f.read().decode(errors="replace")


class LinksFromAFolderWithASpace(unittest.TestCase):
    def installed_in(self, s, folder_name):
        """Starts a copy of the install tree in `folder_name` and presses the links button."""
        from standin.page import Page
        from standin.session import executable
        install = os.path.join(s.folder, folder_name)
        shutil.copytree(os.path.dirname(os.path.dirname(executable())), install, symlinks=True)
        s.exe = os.path.join(install, "bin", "orlenta-archive")
        s.start_app()
        s.wait_for_page()
        settings = Page(s, SETTINGS)
        settings.click(settings.scrolled_to(role="push button", name="Use Cadrelle for links"))
        settings.wait_for(role="push button", name="Cadrelle is the default for WhatsApp links")

    def test_a_link_opened_with_xdg_open_reaches_the_running_application(self):
        from standin.session import Session
        with Session(start=False, accessibility=True, args=["--settings"]) as s:
            self.installed_in(s, "Orlenta Archive")
            status, output = open_link(s, "xdg-open", LINK)
            self.assertEqual(status, 0, output)
            links = s.wait(lambda: parsed(s), 30, "the link at the page's router")
            self.assertEqual(links, ["whatsapp://send?phone=4915112345678&text=from%20xdg-open"])

    def test_a_folder_name_with_a_command_starts_only_the_application(self):
        from standin.session import Session
        with Session(start=False, accessibility=True, args=["--settings"]) as s:
            self.installed_in(s, "Orlenta\nExec=touch pwned-newline %u")
            sent = []
            for opener in ("gio", "xdg-open"):
                link = "whatsapp://send?phone=4915112345678&text=from%20" + opener
                status, output = open_link(s, opener, link)
                self.assertEqual(status, 0, output)
                sent.append(link)
                s.wait(lambda: parsed(s) == sent, 30, "the link from %s at the page's router" % opener)
            self.assertEqual([n for n in os.listdir(s.home) if n.startswith("pwned")], [])


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
