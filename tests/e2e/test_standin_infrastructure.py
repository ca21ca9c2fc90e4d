"""The stand-in itself, without the application: inside its namespace only loopback exists,
the web client's host is served over TLS trusted through the mounted system bundle, the
proxy tunnels that host alone, and the page carries its strict content policy."""
import http.client
import json
import os
import ssl
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import namespace  # noqa: E402
from standin.ca import SYSTEM_BUNDLE, make_certificates  # noqa: E402
from standin.server import StandIn  # noqa: E402
from support import waits  # noqa: E402


class StandInInfrastructure(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="orlenta-standin-")
        cls.certs = make_certificates(cls.folder.name)
        cls.machine_bundle = os.path.join(cls.folder.name, "machine.crt")
        with open(SYSTEM_BUNDLE, "rb") as machine, open(cls.machine_bundle, "wb") as copy:
            copy.write(machine.read())
        namespace.trust(cls.certs.bundle)
        cls.standin = StandIn(cls.certs).start()
        cls.proxy_port = int(cls.standin.proxy_url.rsplit(":", 1)[1])

    @classmethod
    def tearDownClass(cls):
        cls.standin.stop()
        namespace.untrust()
        cls.folder.cleanup()

    def fetch(self, host, port, path="/", method="GET", body=None, cafile=SYSTEM_BUNDLE):
        """A request through the proxy's tunnel, trusting only the system bundle."""
        context = ssl.create_default_context(cafile=cafile)
        conn = http.client.HTTPSConnection("127.0.0.1", self.proxy_port, context=context, timeout=10)
        conn.set_tunnel(host, port)
        try:
            conn.request(method, path, body=body, headers={"content-type": "application/json"})
            response = conn.getresponse()
            return response.status, dict(response.getheaders()), response.read().decode()
        finally:
            conn.close()

    def test_only_loopback_is_up(self):
        self.assertEqual(namespace.interfaces(), ["lo"])
        # No route leaves the machine: anything but loopback is unreachable.
        out = waits.run(["ip", "route", "get", "192.0.2.1"], capture_output=True, text=True)
        self.assertNotEqual(out.returncode, 0, out.stdout)

    def test_bundle_is_the_system_one_plus_the_test_ca(self):
        with open(SYSTEM_BUNDLE, "rb") as seen, open(self.certs.bundle, "rb") as ours, \
                open(self.certs.ca_cert, "rb") as ca:
            seen = seen.read()
            self.assertEqual(seen, ours.read())
            self.assertTrue(seen.endswith(ca.read()))
        # (The runner outside the namespace checks that the machine's bundle never changes.)

    def test_web_client_through_the_proxy_with_the_system_trust(self):
        status, headers, body = self.fetch("web.whatsapp.com", 443)
        self.assertEqual(status, 200)
        policy = headers["Content-Security-Policy"]
        self.assertIn("script-src 'self';", policy)
        self.assertIn("connect-src 'self' ", policy)
        self.assertNotIn("ipc:", policy)
        self.assertIn('<script src="/fixture.js"></script>', body)
        self.assertIn('id="pane-side"', body)
        self.assertNotIn("<script>", body)
        # The test CA is trusted only through the mounted bundle, not by the machine.
        with self.assertRaises(ssl.SSLCertVerificationError):
            self.fetch("web.whatsapp.com", 443, cafile=self.machine_bundle)

    def test_proxy_refuses_everything_else(self):
        for host, port in [("example.com", 443), ("web.whatsapp.com", 8443), ("www.whatsapp.com", 443),
                           ("127.0.0.1", self.standin.https_port)]:
            with self.subTest(target="%s:%d" % (host, port)):
                with self.assertRaisesRegex(OSError, "403"):
                    self.fetch(host, port)
        plain = http.client.HTTPConnection("127.0.0.1", self.proxy_port, timeout=10)
        plain.request("GET", "http://web.whatsapp.com/")
        self.assertEqual(plain.getresponse().status, 403)
        plain.close()
        self.assertFalse(any(tunnelled for target, tunnelled in self.standin.proxy_log()
                             if target != "web.whatsapp.com:443"))

    def test_offline_answers_bad_gateway(self):
        self.standin.online = False
        try:
            with self.assertRaisesRegex(OSError, "502"):
                self.fetch("web.whatsapp.com", 443)
        finally:
            self.standin.online = True

    def test_commands_and_reports_round_trip(self):
        status, _, body = self.fetch("web.whatsapp.com", 443, "/standin/commands?after=-1")
        start = json.loads(body)["last"]
        seq = self.standin.command("set_title", title="(3) WhatsApp")
        _, _, body = self.fetch("web.whatsapp.com", 443, "/standin/commands?after=%d" % start)
        self.assertEqual(json.loads(body)["commands"],
                         [{"seq": seq, "op": "set_title", "args": {"title": "(3) WhatsApp"}}])
        report = json.dumps({"kind": "done", "seq": seq, "result": {"ok": True}})
        self.fetch("web.whatsapp.com", 443, "/standin/report", "POST", report)
        self.assertEqual(self.standin.wait_report("done", lambda r: r["seq"] == seq, 5)["result"], {"ok": True})

    def test_files_outside_the_fixture_are_not_served(self):
        for path in ["/../server.py", "/../../test_standin_infrastructure.py", "/nothing.html"]:
            with self.subTest(path=path):
                self.assertEqual(self.fetch("web.whatsapp.com", 443, path)[0], 404)


if __name__ == "__main__":
    namespace.isolate()
    unittest.main()
