"""Links on the desktop: start-up installs the browser companion's files and its host
manifest (and leaves them alone the next time), and the settings page's links button makes
the application the default handler of the three WhatsApp schemes, once."""
import os
import shutil
import subprocess
import tempfile
import unittest

import harness

SETTINGS = "Orlenta Archive — Settings"
COMPANION_FILES = ["manifest.json", "rules.json", "open.html", "open.js", "resolve.js", "cleanup.js"]
SCHEMES = ["whatsapp", "whatsapp-consumer", "whatsapp-smb"]
SOURCE = os.path.join(os.environ.get("ORLENTA_STAGE", ""), "share/orlenta-archive/resources/chrome-links")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def default_handlers(env):
    """What GIO answers as each scheme's default, in a fresh process: (entry id, executable)."""
    code = ("import shlex, sys, gi\ngi.require_version('Gio', '2.0')\nfrom gi.repository import Gio\n"
            "for s in sys.argv[1:]:\n"
            "    a = Gio.AppInfo.get_default_for_type('x-scheme-handler/' + s, False)\n"
            "    print(a.get_id() if a else '-', shlex.split(a.get_commandline())[0] if a else '-')\n")
    out = subprocess.run(["/usr/bin/python3", "-c", code, *SCHEMES], env=env, capture_output=True,
                         text=True, timeout=30, check=True).stdout
    return [tuple(line.split(" ", 1)) for line in out.splitlines()]


class Companion(unittest.TestCase):
    def test_start_writes_the_files_and_the_exact_manifest_and_a_second_start_rewrites_nothing(self):
        home = tempfile.mkdtemp(prefix="orlenta-e2e-")
        self.addCleanup(shutil.rmtree, home, True)
        app = harness.App(home=home)
        chrome = os.path.join(app.home, ".config", "google-chrome")
        os.makedirs(chrome)
        links = os.path.join(app.data_dir, "Chrome Links")
        manifest = os.path.join(chrome, "NativeMessagingHosts", "com.tovan.cadrelle.json")
        with app:
            app.wait_for_window("Cadrelle")
            harness.poll(lambda: os.path.exists(manifest), what="the host manifest")
            self.assertEqual(app.stop(), 0)
        for name in COMPANION_FILES:
            self.assertEqual(read(os.path.join(links, name)), read(os.path.join(SOURCE, name)), name)
        exe = os.path.realpath(app.exe)
        self.assertEqual(read(manifest).decode(),
                         '{"allowed_origins":["chrome-extension://pacmlnoehgkdbfiajhlpcnedmbokafgi/"],'
                         '"description":"Open WhatsApp links in Cadrelle","name":"com.tovan.cadrelle",'
                         '"path":"%s","type":"stdio"}' % exe)
        written = [os.path.join(links, n) for n in COMPANION_FILES] + [manifest]
        for path in written:  # aged, so a rewrite would show
            os.utime(path, (1_000_000_000, 1_000_000_000))
        with app:
            app.wait_for_window("Cadrelle")
            app.wait_for_log("=== session start ===")
            self.assertEqual(app.stop(), 0)
        for path in written:
            self.assertEqual(os.stat(path).st_mtime, 1_000_000_000, path)
        self.assertNotIn("links: could not register Chrome host", open(app.log_path).read())


class LinksButton(unittest.TestCase):
    def test_makes_the_application_the_default_for_the_three_schemes_once(self):
        with harness.App(["--settings"]) as app:
            settings = app.wait_for_window(SETTINGS)
            app.click_text(settings, "Use Cadrelle for links")
            exe = os.path.realpath(app.exe)
            harness.poll(lambda: default_handlers(app.env) == [("orlenta-archive.desktop", exe)] * 3,
                         what="the three schemes handled by the application")
            app.wait_for_text(settings, "default for WhatsApp links")
            mimeapps = os.path.join(app.home, ".config", "mimeapps.list")
            entry = os.path.join(app.home, ".local", "share", "applications", "orlenta-archive.desktop")
            before = {p: (read(p), os.stat(p).st_mtime_ns) for p in (mimeapps, entry)}

            # Asked again: the schemes already open in this executable, so nothing is written.
            app.click_text(settings, "default for WhatsApp links")
            app.wait_for_text(settings, "default for WhatsApp links")
            self.assertEqual({p: (read(p), os.stat(p).st_mtime_ns) for p in (mimeapps, entry)}, before)
            self.assertEqual(default_handlers(app.env), [("orlenta-archive.desktop", exe)] * 3)
            self.assertEqual(app.stop(), 0)


if __name__ == "__main__":
    harness.ensure_display()
    unittest.main()
