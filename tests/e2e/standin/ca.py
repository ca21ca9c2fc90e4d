"""A test certificate authority and a server certificate for the web client's host, made at
test time with the openssl command line into a folder of the caller's."""
import dataclasses
import os

from support import waits

WEB_CLIENT_HOST = "web.whatsapp.com"
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


@dataclasses.dataclass
class Certificates:
    ca_cert: str      # the test CA (PEM)
    server_cert: str  # the web client host's certificate, signed by the test CA
    server_key: str
    bundle: str       # the system bundle followed by the test CA


def _openssl(*args, cwd):
    waits.run(["openssl", *args], what="openssl " + args[0], cwd=cwd, check=True, capture_output=True)


def make_certificates(folder, host=WEB_CLIENT_HOST, system_bundle=SYSTEM_BUNDLE):
    """Makes a fresh CA, a certificate for host signed by it, and a trust bundle (the system
    bundle plus the CA), all in folder. Valid for two days."""
    os.makedirs(folder, exist_ok=True)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", "/CN=Orlenta stand-in test CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=" + host, cwd=folder)
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("basicConstraints=critical,CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectAltName=DNS:%s\n" % host)
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
             "-out", "server.pem", "-days", "2", "-extfile", "server.ext", cwd=folder)
    bundle = os.path.join(folder, "ca-certificates.crt")
    with open(system_bundle, "rb") as system, open(os.path.join(folder, "ca.pem"), "rb") as ca, \
            open(bundle, "wb") as out:
        data = system.read()
        out.write(data if data.endswith(b"\n") or not data else data + b"\n")
        out.write(ca.read())
    return Certificates(ca_cert=os.path.join(folder, "ca.pem"), server_cert=os.path.join(folder, "server.pem"),
                        server_key=os.path.join(folder, "server.key"), bundle=bundle)


def host_certificate(folder, host):
    """A certificate for another host, signed by the CA that make_certificates made in
    folder; answers (certificate, key) paths."""
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl("req", *ec, "-keyout", host + ".key", "-out", host + ".csr", "-subj", "/CN=" + host, cwd=folder)
    with open(os.path.join(folder, host + ".ext"), "w") as ext:
        ext.write("basicConstraints=critical,CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectAltName=DNS:%s\n" % host)
    _openssl("x509", "-req", "-in", host + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
             "-out", host + ".pem", "-days", "2", "-extfile", host + ".ext", cwd=folder)
    return os.path.join(folder, host + ".pem"), os.path.join(folder, host + ".key")
