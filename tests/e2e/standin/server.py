"""The stand-in web client: an HTTPS server on loopback with a certificate for the web
client's host, and a CONNECT proxy that tunnels only that host's port 443 to it.

The fixture page polls the server for commands the test queues and posts back what it
observed; the test reads those reports here. Python standard library only.

    with StandIn(certs) as standin:
        env["https_proxy"] = standin.proxy_url
        ... start the application ...
        start = standin.wait_report("start")
        standin.command("set_title", title="(3) WhatsApp")
"""
import http.server
import json
import os
import select
import socket
import socketserver
import ssl
import threading
import urllib.parse

from support import waits

from .ca import WEB_CLIENT_HOST

FIXTURE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture")

# Like the real client's policy: scripts only from its own origin (no inline script), and
# connections only to itself (so a main-world fetch to the command scheme is refused). The
# engine reports each refusal to the server, so refusals made before the page's own first
# script are seen too.
CONTENT_POLICY = ("default-src 'self'; script-src 'self'; worker-src 'self'; "
                  "connect-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
                  "img-src 'self' data: blob:; media-src 'self' data: blob:; font-src 'self' data:; "
                  "frame-src 'self'; object-src 'none'; base-uri 'self'; report-uri /standin/csp")

# The foreign frame may try the command scheme itself; only its own policy would stop it.
FRAME_POLICY = ("default-src 'self'; script-src https://%s; connect-src https://%s ipc:"
                % (WEB_CLIENT_HOST, WEB_CLIENT_HOST))

# A frame that keeps children of its own, wherever they go.
NAV_FRAME_POLICY = FRAME_POLICY + "; frame-src https: http:"

# The pages that stand for another party's frame, wherever they are served from.
FRAME_PAGES = ("frame.html", "takeover-frame.html", "gesture-frame.html", "nav-frame.html", "nav-child.html",
               "download-frame.html")

CONTENT_TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
                 ".css": "text/css; charset=utf-8", ".json": "application/json"}


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "standin"

    def log_message(self, *args):
        pass

    def _send(self, status, body, content_type="application/json", headers=()):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        standin = self.server.standin
        url = urllib.parse.urlsplit(self.path)
        standin._note_request("GET", url.path)
        if url.path == "/standin/hangup" or (standin.hang_up and url.path in ("/", "/send")):
            # The connection ends without an answer.
            self.close_connection = True
            return
        if url.path == "/standin/commands":
            after = int(urllib.parse.parse_qs(url.query).get("after", ["-1"])[0])
            self._send(200, json.dumps(standin._commands_after(after)))
            return
        if url.path == "/standin/redirect":
            # A redirect to the address the query names (a frame's way to earn a hop).
            to = urllib.parse.parse_qs(url.query).get("to", ["/"])[0]
            self._send(302, "", "text/plain", [("Location", to)])
            return
        if url.path == "/standin/reloaded-redirect":
            # A page that reloads itself (nav-child.js), whose reload is redirected to `to`: the
            # first request for each `id` gets the page, the next the redirect.
            query = urllib.parse.parse_qs(url.query)
            if standin._first_request(url.query):
                with open(os.path.join(FIXTURE_DIR, "nav-child.html"), "rb") as f:
                    self._send(200, f.read(), CONTENT_TYPES[".html"], [("Content-Security-Policy", NAV_FRAME_POLICY)])
            else:
                self._send(302, "", "text/plain", [("Location", query.get("to", ["/"])[0])])
            return
        if url.path == "/standin/download":
            # A file the server offers under the name its Content-Disposition gives, of the
            # type given (by default one the engine cannot show).
            query = urllib.parse.parse_qs(url.query)
            name = query.get("name", ["download"])[0]
            text = query.get("text", [""])[0]
            kind = query.get("type", ["application/octet-stream"])[0]
            disposition = "attachment; filename*=UTF-8''" + urllib.parse.quote(name, safe="")
            self._send(200, text, kind, [("Content-Disposition", disposition)])
            return
        # The web client answers its own deep links (a chat: /send?phone=…) with its page.
        name = "index.html" if url.path in ("/", "/send") else url.path.lstrip("/")
        path = os.path.normpath(os.path.join(FIXTURE_DIR, name))
        if not path.startswith(FIXTURE_DIR + os.sep) or not os.path.isfile(path):
            self._send(404, "not found", "text/plain")
            return
        with open(path, "rb") as f:
            body = f.read()
        kind = CONTENT_TYPES.get(os.path.splitext(path)[1], "application/octet-stream")
        policy = (NAV_FRAME_POLICY if name.startswith("nav-") or name == "download-frame.html"
                  else FRAME_POLICY if name in FRAME_PAGES else standin.content_policy)
        headers = [("Content-Security-Policy", policy)] if policy else []
        if name == "sw.js":
            headers.append(("Service-Worker-Allowed", "/"))
        self._send(200, body, kind, headers)

    def do_POST(self):
        standin = self.server.standin
        url = urllib.parse.urlsplit(self.path)
        standin._note_request("POST", url.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        if url.path not in ("/standin/report", "/standin/csp"):
            self._send(404, "not found", "text/plain")
            return
        try:
            report = json.loads(body)
        except ValueError:
            self._send(400, '"bad json"')
            return
        if url.path == "/standin/csp":
            refusal = report.get("csp-report", {}) if isinstance(report, dict) else {}
            report = {"kind": "violation", "blocked": refusal.get("blocked-uri", ""),
                      "directive": refusal.get("effective-directive") or refusal.get("violated-directive", "")}
        standin._add_report(report)
        self._send(200, "true")


class _TlsServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, standin, context, handler=None):
        self.standin = standin
        self.context = context
        super().__init__(("127.0.0.1", 0), handler or _Handler)

    def finish_request(self, request, client_address):
        # The handshake runs in the request's own thread, so a slow client holds no one up.
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(request, client_address)
        except (ssl.SSLEOFError, ConnectionError):
            pass  # the engine dropped a kept-alive connection as the application ended
        finally:
            request.close()


class _ProxyHandler(socketserver.StreamRequestHandler):
    def handle(self):
        standin = self.server.standin
        line = self.rfile.readline(8192).decode("latin-1").strip()
        while True:  # the rest of the request head
            header = self.rfile.readline(8192)
            if header in (b"\r\n", b"\n", b""):
                break
        parts = line.split()
        target = parts[1] if len(parts) >= 2 else ""
        web_client = target == WEB_CLIENT_HOST + ":443"
        allowed = len(parts) == 3 and parts[0] == "CONNECT" and (web_client or target in standin.tunnels)
        open_now = allowed and (standin.online or not web_client)
        standin._note_proxy(target if parts and parts[0] == "CONNECT" else line, open_now)
        if not open_now:
            status = b"502 Bad Gateway" if allowed else b"403 Forbidden"
            self.wfile.write(b"HTTP/1.1 " + status + b"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        try:
            upstream = socket.create_connection(("127.0.0.1", standin.tunnels.get(target, standin.https_port)),
                                                timeout=10)
        except OSError:
            self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        # The client sends nothing more before this answer, so the reader holds no bytes.
        self._pipe(self.connection, upstream)

    @staticmethod
    def _pipe(client, upstream):
        upstream.settimeout(None)
        sockets = [client, upstream]
        try:
            while True:
                ready, _, failed = select.select(sockets, [], sockets, 60)
                if failed or not ready:
                    return
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is client else client).sendall(data)
        except OSError:
            return
        finally:
            upstream.close()


class _ProxyServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, standin):
        self.standin = standin
        super().__init__(("127.0.0.1", 0), _ProxyHandler)


class OtherSite:
    """Another site (https://OTHER_SITE/) on the stand-in's proxy, serving the same fixture and
    reporting to the same stand-in: a frame of another site, not merely a sandboxed one."""
    HOST = "frames.example"

    def __init__(self, standin, ca_folder):
        from .ca import host_certificate
        cert, key = host_certificate(ca_folder, self.HOST)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.standin = standin
        self._server = _TlsServer(standin, context)
        threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
        standin.tunnels[self.HOST + ":443"] = self._server.server_address[1]

    @property
    def origin(self):
        return "https://" + self.HOST

    def stop(self):
        self._server.shutdown()
        self._server.server_close()


class StandIn:
    """The server, the proxy, the command queue and the page's reports."""

    def __init__(self, certs):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certs.server_cert, certs.server_key)
        self._lock = threading.Condition()
        self._commands = []
        self._reports = []
        self._requests = []
        self._proxy_log = []
        self._seen = set()
        self.online = True  # False: the proxy answers 502 for the web client too (offline)
        self.hang_up = False  # True: a request for the page itself ends without an answer
        self.content_policy = CONTENT_POLICY
        self.tunnels = {}  # more "host:443" targets the proxy lets through -> their loopback port
        self._https = _TlsServer(self, context)
        self._proxy = _ProxyServer(self)
        self._threads = []

    @property
    def https_port(self):
        return self._https.server_address[1]

    @property
    def proxy_url(self):
        return "http://127.0.0.1:%d" % self._proxy.server_address[1]

    def start(self):
        for server in (self._https, self._proxy):
            thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
            thread.start()
            self._threads.append(thread)
        return self

    def stop(self):
        for server in (self._https, self._proxy):
            server.shutdown()
            server.server_close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # What the test uses.
    def command(self, op, to=None, **args):
        """Queues a command for the page; answers its sequence number. Every loaded page runs
        it, or only the page load named by `to` (a report's "load") when there are several."""
        with self._lock:
            seq = len(self._commands) + 1
            entry = {"seq": seq, "op": op, "args": args}
            if to is not None:
                entry["to"] = to
            self._commands.append(entry)
            return seq

    def run(self, op, timeout=30.0, to=None, **args):
        """Queues a command and waits for the page's report that it ran; answers its result."""
        with self._lock:
            requests_before, reports_before = len(self._requests), len(self._reports)
        seq = self.command(op, to=to, **args)
        try:
            return self.wait_report("done", lambda r: r.get("seq") == seq, timeout,
                                    "the page to run %r (command %d)" % (op, seq))["result"]
        except waits.WaitTimeout as timeout_error:
            # Where it stuck: whether the page still asked for commands, and what it reported.
            with self._lock:
                polls = sum(1 for _, path in self._requests[requests_before:] if path == "/standin/commands")
                kinds = [r.get("kind") for r in self._reports[reports_before:]]
            raise waits.WaitTimeout("%s (meanwhile the page asked for commands %d times and reported %s)"
                                    % (timeout_error.what, polls, kinds or "nothing"), timeout) from None

    def reports(self, kind=None):
        with self._lock:
            return [r for r in self._reports if kind is None or r.get("kind") == kind]

    def wait_report(self, kind, match=lambda r: True, timeout=30.0, what=None):
        def reported():
            return next((r for r in self.reports(kind) if match(r)), None)
        return waits.until(reported, timeout, what or "the page's %r report" % kind, interval=0.02)

    def requests(self):
        with self._lock:
            return list(self._requests)

    def proxy_log(self):
        """Every proxy request: (target, tunnelled)."""
        with self._lock:
            return list(self._proxy_log)

    # Called by the servers.
    def _commands_after(self, after):
        with self._lock:
            last = len(self._commands)
            if after < 0:  # a new page load starts at the end of the queue
                return {"last": last, "commands": []}
            return {"last": last, "commands": self._commands[after:]}

    def _add_report(self, report):
        with self._lock:
            self._reports.append(report)
            self._lock.notify_all()

    def _first_request(self, key):
        with self._lock:
            first = key not in self._seen
            self._seen.add(key)
            return first

    def _note_request(self, method, path):
        with self._lock:
            self._requests.append((method, path))
            self._lock.notify_all()

    def _note_proxy(self, target, tunnelled):
        with self._lock:
            self._proxy_log.append((target, tunnelled))
            self._lock.notify_all()
