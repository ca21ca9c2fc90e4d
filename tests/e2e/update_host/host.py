"""A stand-in of the update host (updates.orlenta-archive.org) on loopback, reached through
the stand-in's proxy: the manifest latest.json, the "events" stream and the packages.
Releases are signed at test time with the minisign command and the tests' key pair
(test-key.sec / test-key.pub here); the test builds of the executable have that public key
compiled in.

    host = UpdateHost(session)                # after Session(start=False) or started()
    host.publish("0.2.0", package_bytes)       # signs it and puts it in the manifest
    host.announce("release")                   # one event on every open stream
    host.hold_after = 512 * 1024               # a package's first part, then a stall ...
    host.release()                             # ... until this (or the host's end)
"""
import http.server
import io
import json
import os
import shutil
import ssl
import subprocess
import tarfile
import threading
import time

from support import waits
from standin.ca import host_certificate
from standin.server import _TlsServer

UPDATE_HOST = "updates.orlenta-archive.org"
HERE = os.path.dirname(os.path.abspath(__file__))
SECRET_KEY = os.path.join(HERE, "test-key.sec")
HEARTBEAT_S = 20


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        host = self.server.standin  # the update host
        host._note(self.path, self.headers.get("Accept", ""))
        if self.path == "/latest.json":
            manifest = host.manifest
            if manifest is None:
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self._send(200, manifest.encode(), "application/json")
        elif self.path == "/events":
            self._stream(host)
        elif self.path.startswith("/packages/") and self.path[len("/packages/"):] in host.packages:
            self._package(host, host.packages[self.path[len("/packages/"):]])
        else:
            self._send(404, b"not found", "text/plain")

    def _send(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _package(self, host, body):
        rate, hold_after = host.bytes_per_second, host.hold_after
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        sent = body if hold_after is None else body[:hold_after]
        step = 256 * 1024
        for start in range(0, len(sent), step):
            self.wfile.write(sent[start:start + step])
            if rate:
                time.sleep(step / rate)
        if hold_after is not None:  # the rest never comes: the connection stays open, silent
            host._hold()
            self.close_connection = True

    def _stream(self, host):
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream; charset=utf-8")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        seen = host.event_count()
        last = time.monotonic()
        try:
            while not host.stopping:
                events = host.events_after(seen, timeout=1.0)
                seen += len(events)
                for kind in events:
                    self.wfile.write(("event: %s\ndata: {}\n\n" % kind).encode())
                if time.monotonic() - last > HEARTBEAT_S:
                    self.wfile.write(b"event: heartbeat\ndata: {}\n\n")
                    events = True
                if events:
                    self.wfile.flush()
                    last = time.monotonic()
        except OSError:
            pass
        self.close_connection = True


class UpdateHost:
    def __init__(self, session):
        cert, key = host_certificate(os.path.join(session.folder, "ca"), UPDATE_HOST)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.folder = os.path.join(session.folder, "update-host")
        os.makedirs(self.folder, exist_ok=True)
        self.manifest = None  # None: 204, no release
        self.packages = {}
        self.bytes_per_second = 0  # 0: as fast as it goes
        self.hold_after = None  # bytes: a package's response stops there and holds until release()
        self._released = threading.Event()
        self._held = 0
        self.stopping = False
        self._events = []
        self._requests = []
        self._cond = threading.Condition()
        self._server = _TlsServer(self, context, _Handler)
        threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
        session.standin.tunnels[UPDATE_HOST + ":443"] = self._server.server_address[1]
        session._stack.callback(self.stop)

    def stop(self):
        self.stopping = True
        self.release()
        self._server.shutdown()
        self._server.server_close()

    def sign(self, data, version):
        """The text of a minisign signature of data whose trusted comment states version."""
        path = os.path.join(self.folder, "signed-%s" % version)
        with open(path, "wb") as f:
            f.write(data)
        waits.run(["minisign", "-S", "-q", "-s", SECRET_KEY, "-m", path, "-x", path + ".minisig",
                   "-t", "timestamp:%d\tversion:%s" % (int(time.time()), version)],
                  what="minisign to sign " + version, check=True, stdin=subprocess.DEVNULL, capture_output=True)
        with open(path + ".minisig") as f:
            return f.read()

    def publish(self, version, package, notes=None, name=None, serve=True):
        """Signs package for version, serves it (unless serve is False: a 404) and puts the
        release in the manifest."""
        name = name or "orlenta-archive-%s.tar.gz" % version
        if serve:
            self.packages[name] = package
        self.manifest = json.dumps({
            "version": version, "notes": notes,
            "url": "https://%s/packages/%s" % (UPDATE_HOST, name),
            "signature": self.sign(package, version),
        })

    def announce(self, kind="release"):
        with self._cond:
            self._events.append(kind)
            self._cond.notify_all()

    def event_count(self):
        with self._cond:
            return len(self._events)

    def events_after(self, seen, timeout):
        with self._cond:
            if len(self._events) <= seen:
                self._cond.wait(timeout)
            return self._events[seen:]

    def release(self):
        """Lets every held package response end (closing its connection)."""
        self._released.set()

    def held(self):
        """How many package responses are being held now."""
        with self._cond:
            return self._held

    def _hold(self):
        with self._cond:
            self._held += 1
        try:
            self._released.wait()
        finally:
            with self._cond:
                self._held -= 1

    def requests(self):
        with self._cond:
            return list(self._requests)

    def streams(self):
        return sum(1 for path, _ in self.requests() if path == "/events")

    def _note(self, path, accept):
        with self._cond:
            self._requests.append((path, accept))
            self._cond.notify_all()


def install_tree(stage, exe, into):
    """A throwaway copy of the install tree at stage whose bin/orlenta-archive is exe."""
    shutil.copytree(stage, into, symlinks=True)
    target = os.path.join(into, "bin", "orlenta-archive")
    shutil.copy2(exe, target)
    return target


def package_of(stage, exe, unusable_modes=False):
    """A gzip-compressed tar of the install tree at stage with exe as bin/orlenta-archive;
    unusable_modes: bin/ of mode 0555, every other folder of mode 000 and every file but the
    program of mode 0200, which the install must make usable to its owner."""
    def modes(member):
        if unusable_modes and member.name != "bin/orlenta-archive":
            member.mode = 0o555 if member.name == "bin" else 0o000 if member.isdir() else 0o200
        return member

    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz", compresslevel=1) as tar:
        tar.add(os.path.dirname(exe), arcname="bin", recursive=False, filter=modes)
        tar.add(exe, arcname="bin/orlenta-archive")
        tar.add(os.path.join(stage, "share"), arcname="share", filter=modes)
    return out.getvalue()


def test_builds():
    """The test builds of the executable (update key of this folder): this release and the next."""
    build = os.path.dirname(os.environ["ORLENTA_STAGE"].rstrip("/"))
    folder = os.path.join(build, "update-test")
    return os.path.join(folder, "orlenta-archive-testkey"), os.path.join(folder, "orlenta-archive-testkey-next")
