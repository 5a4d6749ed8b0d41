"""SMTP submission server for the tests (run by smtp.sh with Debian's /usr/bin/python3).

Two listeners on 127.0.0.1: PORT requires STARTTLS and then AUTH PLAIN or LOGIN before MAIL;
NOTLS_PORT never offers STARTTLS (for clients that must refuse such a server). Each accepted
message lands in SPOOL as <name>.eml, with its envelope beside it as <name>.json; both are written
to a temporary name and renamed, the envelope first, so a reader that sees a .eml file also finds
its .json. Recipients in the domain REJECT_DOMAIN are refused with 550.

Prints "SMTP server ready" to its log once both listeners answer; stops on SIGTERM.
"""

import argparse
import hmac
import json
import os
import signal
import ssl
import sys
import threading
import time
import uuid
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

REJECT_DOMAIN = "reject.invalid"

# The listener without TLS requires AUTH on purpose: it only serves clients that must refuse it.
warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")


class SpoolHandler:
    def __init__(self, spool):
        self.spool = spool

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().endswith("@" + REJECT_DOMAIN):
            return "550 5.1.1 Recipient rejected"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        name = f"{time.time_ns()}-{uuid.uuid4().hex}"
        login = session.auth_data.login if isinstance(session.auth_data, LoginPassword) else None
        meta = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "mail_options": envelope.mail_options,
            "rcpt_options": envelope.rcpt_options,
            "helo": session.host_name,
            "user": login.decode("utf-8", "replace") if login is not None else None,
            "tls": session.ssl is not None,
        }
        self._write(name + ".json", json.dumps(meta, indent=2).encode())
        self._write(name + ".eml", envelope.original_content or envelope.content)
        print(f"received {name}.eml from {envelope.mail_from} to {envelope.rcpt_tos}", flush=True)
        return "250 2.0.0 Message accepted for delivery"

    def _write(self, name, data):
        tmp = os.path.join(self.spool, "." + name + ".tmp")
        with open(tmp, "wb") as out:
            out.write(data)
            out.flush()
            os.fsync(out.fileno())
        os.rename(tmp, os.path.join(self.spool, name))


class Authenticator:
    def __init__(self, user, password):
        self.user = user.encode()
        self.password = password.encode()

    def __call__(self, server, session, envelope, mechanism, auth_data):
        ok = (
            isinstance(auth_data, LoginPassword)
            and hmac.compare_digest(auth_data.login, self.user)
            and hmac.compare_digest(auth_data.password, self.password)
        )
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--notls-port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--spool", required=True)
    parser.add_argument("--credentials", required=True, help="file holding user:password")
    args = parser.parse_args()

    with open(args.credentials) as f:
        user, password = f.read().strip().split(":", 1)
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(args.cert, args.key)
    handler = SpoolHandler(args.spool)
    common = dict(
        server_hostname="localhost",
        authenticator=Authenticator(user, password),
        auth_required=True,
        decode_data=False,
    )
    controllers = [
        Controller(handler, hostname="127.0.0.1", port=args.port, tls_context=ctx,
                   require_starttls=True, auth_require_tls=True, **common),
        Controller(handler, hostname="127.0.0.1", port=args.notls_port,
                   auth_require_tls=False, **common),
    ]
    started = []
    try:
        for controller in controllers:
            controller.start()
            started.append(controller)
    except Exception as error:  # a taken port shows here: the caller tries other ports
        print(f"SMTP server failed to start: {error}", file=sys.stderr, flush=True)
        for controller in started:
            controller.stop()
        return 2

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    print(f"SMTP server ready on 127.0.0.1:{args.port} and 127.0.0.1:{args.notls_port}", flush=True)
    while not done.wait(1):
        pass
    for controller in controllers:
        controller.stop()
    print("SMTP server stopped", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
