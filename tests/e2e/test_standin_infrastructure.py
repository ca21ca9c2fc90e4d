"""The stand-in itself, without the application: inside its namespace only loopback exists,
the web client's host is served over TLS trusted through the mounted bundle, the proxy
tunnels that host alone, and the page carries its strict content policy."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from standin.ca import SYSTEM_BUNDLE, make_certificates  # noqa: E402
from standin.server import StandIn  # noqa: E402


def curl(*args, proxy=None):
    cmd = ["curl", "-sS", "--max-time", "10", "-o", "-", "-D", "-"]
    if proxy:
        cmd += ["--proxy", proxy]
    return subprocess.run(cmd + list(args), capture_output=True, text=True)


class StandInInfrastructure(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="orlenta-standin-")
        cls.certs = make_certificates(cls.folder.name)
        namespace.trust(cls.certs.bundle)
        cls.standin = StandIn(cls.certs).start()

    @classmethod
    def tearDownClass(cls):
        cls.standin.stop()
        cls.folder.cleanup()

    def test_only_loopback_is_up(self):
        self.assertEqual(namespace.interfaces(), ["lo"])
        # No route leaves the machine: anything but loopback is unreachable.
        out = subprocess.run(["ip", "route", "get", "192.0.2.1"], capture_output=True, text=True)
        self.assertNotEqual(out.returncode, 0, out.stdout)

    def test_bundle_is_mounted_here_only(self):
        with open(SYSTEM_BUNDLE, "rb") as seen, open(self.certs.bundle, "rb") as ours:
            self.assertEqual(seen.read(), ours.read())
        # (The runner outside the namespace checks that the machine's bundle never changes.)

    def test_web_client_through_the_proxy_with_the_system_trust(self):
        out = curl("https://web.whatsapp.com/", proxy=self.standin.proxy_url)
        self.assertEqual(out.returncode, 0, out.stderr)
        head, _, body = out.stdout.partition("\n\n")
        self.assertIn("200 Connection established", head)
        policy = [line for line in body.split("\n") if line.lower().startswith("content-security-policy:")]
        self.assertEqual(len(policy), 1, body[:500])
        self.assertIn("script-src 'self';", policy[0])
        self.assertIn("connect-src 'self' ", policy[0])
        self.assertNotIn("unsafe-inline'; img", policy[0].split("script-src")[1].split(";")[0])
        self.assertIn('<script src="/fixture.js"></script>', body)
        self.assertIn('id="pane-side"', body)

    def test_proxy_refuses_everything_else(self):
        cases = ["https://example.com/", "https://web.whatsapp.com:8443/", "https://www.whatsapp.com/",
                 "http://web.whatsapp.com/"]
        for url in cases:
            with self.subTest(url=url):
                out = curl(url, proxy=self.standin.proxy_url)
                self.assertIn("403", out.stdout + out.stderr)
                self.assertNotIn("pane-side", out.stdout)

    def test_offline_answers_bad_gateway(self):
        self.standin.online = False
        try:
            out = curl("https://web.whatsapp.com/", proxy=self.standin.proxy_url)
        finally:
            self.standin.online = True
        self.assertNotEqual(out.returncode, 0)
        self.assertIn("502", out.stdout + out.stderr)

    def test_commands_and_reports_round_trip(self):
        base = ["--proxy", self.standin.proxy_url, "-H", "content-type: application/json"]
        self.assertIn('"last": 0', curl(*base, "https://web.whatsapp.com/standin/commands?after=-1").stdout)
        seq = self.standin.command("set_title", title="(3) WhatsApp")
        out = curl(*base, "https://web.whatsapp.com/standin/commands?after=0").stdout
        self.assertIn('"op": "set_title"', out)
        curl(*base, "--data", '{"kind":"done","seq":%d,"result":{"ok":true}}' % seq,
             "https://web.whatsapp.com/standin/report")
        self.assertEqual(self.standin.wait_report("done", lambda r: r["seq"] == seq, 5)["result"], {"ok": True})

    def test_files_outside_the_fixture_are_not_served(self):
        out = curl("--path-as-is", "https://web.whatsapp.com/../server.py", proxy=self.standin.proxy_url)
        self.assertIn(" 404 ", out.stdout)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
