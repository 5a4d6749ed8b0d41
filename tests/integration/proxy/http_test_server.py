#!/usr/bin/python3
"""A local HTTP and HTTPS server for the HTTP client's tests.

Usage: http_test_server.py DIR

Makes a test CA and certificates in DIR, listens on 127.0.0.1 with three servers (plain HTTP,
HTTPS with a certificate from the test CA, HTTPS with a self-signed certificate), prints one JSON
line {"http_port", "https_port", "self_signed_port", "ca_file"} and serves until its standard
input is closed.

Paths:
  /echo                 the request as the server saw it, as JSON: method, target, headers (in
                        order), body (as UTF-8 text), body_hex (its bytes), client_port (the
                        client's port: the same port means the same connection), proxied (the
                        request line held an absolute URL)
  /status/CODE          that status with a small HTML body
  /bytes?ct=T&hex=H     Content-Type T (omitted when absent) and the body given in hex
  /redirect/N?code=C    a redirect (status C, 302 by default) to /redirect/N-1, then to /echo
  /redirect-to?url=U    a 302 redirect to U
  /slow-head?ms=M       waits M ms before the reply head
  /slow-body?ms=M       sends the head, waits M ms, then the body
  /blob?size=N          N bytes of a fixed pattern (byte i is i * 7 mod 251)
  /log                  the targets of every request so far (this one excluded), as JSON
"""

import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG = []
LOG_LOCK = threading.Lock()


def make_certs(d):
    def run(*args):
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("openssl", "req", "-x509", *ec, "-keyout", f"{d}/ca.key", "-out", f"{d}/ca.pem",
        "-days", "30", "-subj", "/CN=Zelvo HTTP Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", *ec, "-keyout", f"{d}/server.key", "-out", f"{d}/server.csr",
        "-subj", "/CN=localhost")
    with open(f"{d}/server.ext", "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", f"{d}/server.csr", "-CA", f"{d}/ca.pem",
        "-CAkey", f"{d}/ca.key", "-CAcreateserial", "-out", f"{d}/server.pem", "-days", "30",
        "-extfile", f"{d}/server.ext")
    run("openssl", "req", "-x509", *ec, "-keyout", f"{d}/self.key", "-out", f"{d}/self.pem",
        "-days", "30", "-subj", "/CN=localhost",
        "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", content_type=None, extra=()):
        self.send_response(status)
        if content_type is not None:
            self.send_header("Content-Type", content_type)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        target = self.path
        proxied = target.startswith("http://")
        url = urllib.parse.urlsplit(target)
        path, query = url.path, urllib.parse.parse_qs(url.query, keep_blank_values=True)
        if path != "/log":
            with LOG_LOCK:
                LOG.append(target)
        q = lambda name, default=None: query.get(name, [default])[0]

        if path == "/echo":
            echo = {
                "method": self.command,
                "target": target,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("utf-8", "replace"),
                "body_hex": body.hex(),
                "client_port": self.client_address[1],
                "proxied": proxied,
            }
            self.reply(200, json.dumps(echo).encode(), "application/json")
        elif path.startswith("/status/"):
            code = int(path.split("/")[2])
            self.reply(code, f"<html><body>status {code}</body></html>".encode(), "text/html")
        elif path == "/bytes":
            self.reply(200, bytes.fromhex(q("hex", "")), q("ct"))
        elif path.startswith("/redirect/"):
            n = int(path.split("/")[2])
            code = int(q("code", "302"))
            nxt = "/echo" if n <= 1 else f"/redirect/{n - 1}?code={code}"
            self.reply(code, b"", "text/plain", [("Location", nxt)])
        elif path == "/redirect-to":
            self.reply(302, b"", "text/plain", [("Location", q("url"))])
        elif path == "/slow-head":
            time.sleep(int(q("ms", "1000")) / 1000)
            self.reply(200, b"late head", "text/plain")
        elif path == "/slow-body":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "9")
            self.end_headers()
            self.wfile.write(b"part")
            self.wfile.flush()
            time.sleep(int(q("ms", "1000")) / 1000)
            self.wfile.write(b" late")
        elif path == "/blob":
            size = int(q("size", "0"))
            self.reply(200, bytes((i * 7) % 251 for i in range(size)), "application/octet-stream")
        elif path == "/log":
            with LOG_LOCK:
                self.reply(200, json.dumps(LOG).encode(), "application/json")
        else:
            self.reply(404, b"not found", "text/plain")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = handle_any
    do_PROPFIND = handle_any


def serve(cert=None, key=None):
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    d = os.path.abspath(sys.argv[1])
    os.makedirs(d, exist_ok=True)
    make_certs(d)
    info = {
        "http_port": serve(),
        "https_port": serve(f"{d}/server.pem", f"{d}/server.key"),
        "self_signed_port": serve(f"{d}/self.pem", f"{d}/self.key"),
        "ca_file": f"{d}/ca.pem",
    }
    print(json.dumps(info), flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
