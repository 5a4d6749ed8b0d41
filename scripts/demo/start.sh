#!/usr/bin/env bash
# The demo of scripts/run --demo: the groupware test server with its sample users, Dovecot and
# Radicale with sample accounts and data, and the program on a data home of its own, with
# SSL_CERT_FILE at the test CA and the sign-in form filled in. Everything runs from one temporary
# folder and is stopped by PID when the program closes or on Ctrl-C; the program runs in a process
# group of its own with its own D-Bus session, stopped by that group's id, so that nothing it starts
# outlives the demo.
#
#   scripts/demo/start.sh BUILD_DIR
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${1:?usage: start.sh BUILD_DIR}"
PROGRAM="$BUILD/tests/web/zelvo-all-web-test"
PEERS="$ROOT/tests/peers"
[ -x "$PROGRAM" ] || { echo "start.sh: $PROGRAM is missing (build target zelvo-all-web-test)" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "start.sh: no DISPLAY to show the program on" >&2; exit 1; }

DEMO="$(mktemp -d "${TMPDIR:-/tmp}/zelvo-demo.XXXXXX")"
DRIVER=""
cleanup() {
  if [ -n "$DRIVER" ]; then
    # The program's process group: the D-Bus session, the program and what they started.
    kill -TERM -- "-$DRIVER" 2>/dev/null || true
    wait "$DRIVER" 2>/dev/null || true
    sleep 1
    kill -KILL -- "-$DRIVER" 2>/dev/null || true
  fi
  "$PEERS/radicale.sh" stop "$DEMO/radicale" >/dev/null 2>&1 || true
  "$PEERS/dovecot.sh" stop "$DEMO/dovecot" >/dev/null 2>&1 || true
  "$PEERS/vexmo.sh" stop "$DEMO/vexmo" >/dev/null 2>&1 || true
  rm -rf "$DEMO"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

value() { sed -n "s/^$2=//p" "$DEMO/$1/info" | head -n 1; }

export ZELVO_CERTS_DIR="$DEMO/certs"
"$PEERS/certs.sh" start "$DEMO/certs" >/dev/null
"$PEERS/vexmo.sh" start "$DEMO/vexmo" >/dev/null
"$PEERS/dovecot.sh" start "$DEMO/dovecot" >/dev/null
"$PEERS/radicale.sh" start "$DEMO/radicale" >/dev/null

# Sample mail for the IMAP account and a sample calendar with one event for the DAV account.
for n in 1 2 3; do
  printf 'From: Bob Brown <bob@example.test>\r\nTo: user1@example.test\r\nSubject: Demo message %s\r\nDate: %s\r\nMessage-ID: <demo-%s@example.test>\r\n\r\nHello from the demo, message %s.\r\n' \
    "$n" "$(date -R)" "$n" "$n" |
    doveadm -c "$(value dovecot CONF)" save -u "$(value dovecot USER1)" -m INBOX
done
DAV="$(value radicale DAV_URL)"
DAV_AUTH="$(value radicale USER):$(value radicale PASS)"
curl -fsS -u "$DAV_AUTH" -X MKCALENDAR "${DAV}$(value radicale USER)/demo/" >/dev/null
curl -fsS -u "$DAV_AUTH" -X PUT -H 'Content-Type: text/calendar' --data-binary @- \
  "${DAV}$(value radicale USER)/demo/kickoff.ics" >/dev/null <<ICS
BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//zelvo demo//EN
BEGIN:VEVENT
UID:demo-kickoff@example.test
DTSTAMP:$(date -u +%Y%m%dT%H%M%SZ)
DTSTART:$(date -u -d tomorrow +%Y%m%dT100000Z)
DTEND:$(date -u -d tomorrow +%Y%m%dT110000Z)
SUMMARY:Demo kick-off
END:VEVENT
END:VCALENDAR
ICS

HOME_DIR="$DEMO/home"
mkdir -p "$HOME_DIR/.local/share" "$HOME_DIR/.config" "$HOME_DIR/.cache"
SERVER="$(value vexmo HTTPS_URL)"
cat <<INFO
zelvo demo (data in $DEMO, removed when the program closes)
  groupware server  $SERVER   user alice   password $(value vexmo PASS)
                    also: tina (authenticator, secret $(value vexmo TOTP_SECRET)), nora (sets one up), bob
                    control: $(value vexmo CONTROL_URL)
  IMAP (Dovecot)    localhost:$(value dovecot IMAP_PORT) (TLS)   $(value dovecot USER1) / $(value dovecot PASS1)
  CalDAV/CardDAV    $(value radicale DAVS_URL)   $(value radicale USER) / $(value radicale PASS)
  test CA           $(value vexmo CA_FILE)
INFO

HOME="$HOME_DIR" XDG_DATA_HOME="$HOME_DIR/.local/share" XDG_CONFIG_HOME="$HOME_DIR/.config" \
  XDG_CACHE_HOME="$HOME_DIR/.cache" NO_AT_BRIDGE=1 SSL_CERT_FILE="$(value vexmo CA_FILE)" \
  setsid dbus-run-session -- node "$ROOT/scripts/demo/drive.mjs" "$PROGRAM" "$SERVER" \
  "$(value vexmo USER)" &
DRIVER=$!
wait "$DRIVER"
