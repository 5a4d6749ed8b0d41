#!/usr/bin/env bash
# The demo of scripts/run --demo: the groupware test server with the demo's sample data, Dovecot
# and Radicale with a sample account and data, an unlocked keyring of its own, and the program on a
# data home of its own, with SSL_CERT_FILE at the test CA, the Dovecot account added and the
# sign-in form filled in. Everything lives in one temporary folder. The peers are stopped by PID
# when the program ends or on Ctrl-C; the program runs in a process group of its own, on the
# keyring's private D-Bus session, stopped by that group's id, so that nothing it starts outlives
# the demo.
#
# When the program ends normally (exit code 0, or Ctrl-C here) the folder is removed. When it ends
# abnormally (a signal, another exit code) the folder stays with the program's data and logs, and
# one line says where.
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
# Others may pass through (not list) the folder: Dovecot's mail processes run as nobody when the
# demo runs as root, and so keep their mail here too. The program's own folders stay private.
chmod 711 "$DEMO"
HOME_DIR="$DEMO/home"
PROGRAM_TMP="$DEMO/tmp"
OUTPUT_LOG="$DEMO/program-output.log"
APP_LOG="$PROGRAM_TMP/zelvo-all-logs-$(id -u)/zelvo-all-ostrane.log"
DRIVER=""
STATUS=0
INTERRUPTED=0

# shellcheck disable=SC2317 # stop_peers, cleanup and ending run from the EXIT trap
# stop_peers [--fresh]: --fresh also removes what a peer keeps outside the folder (Dovecot's mail
# when nobody may pass through the folder's parents).
stop_peers() {
  local peer
  for peer in radicale dovecot vexmo keyring; do
    "$PEERS/$peer.sh" stop "$DEMO/$peer" "$@" >/dev/null 2>&1 || true
  done
}

# shellcheck disable=SC2317
cleanup() {
  if [ -n "$DRIVER" ]; then
    # The program's process group: the driver, the program and what they started.
    kill -TERM -- "-$DRIVER" 2>/dev/null || true
    wait "$DRIVER" 2>/dev/null || true
    sleep 1
    kill -KILL -- "-$DRIVER" 2>/dev/null || true
  fi
  if [ "$STATUS" -ne 0 ] && [ "$INTERRUPTED" -eq 0 ]; then
    stop_peers
    echo "zelvo demo: the program ended abnormally ($(ending "$STATUS")); its data and logs are kept in $DEMO (program log: $APP_LOG, its output: $OUTPUT_LOG)" >&2
  else
    stop_peers --fresh
    rm -rf "$DEMO"
  fi
}
trap cleanup EXIT
trap 'INTERRUPTED=1; exit 130' INT TERM HUP

# How the driver's exit status says the program ended.
# shellcheck disable=SC2317
ending() {
  if [ "$1" -gt 128 ]; then
    echo "killed by SIG$(kill -l "$(($1 - 128))")"
  else
    echo "exit code $1"
  fi
}

value() { sed -n "s/^$2=//p" "$DEMO/$1/info" | head -n 1; }

echo "zelvo demo: starting the servers in $DEMO ..."
export ZELVO_CERTS_DIR="$DEMO/certs"
"$PEERS/certs.sh" start "$DEMO/certs" >/dev/null
"$PEERS/keyring.sh" start "$DEMO/keyring" >/dev/null
ZELVO_VEXMO_SEED=demo "$PEERS/vexmo.sh" start "$DEMO/vexmo" >/dev/null
"$PEERS/dovecot.sh" start "$DEMO/dovecot" >/dev/null
"$PEERS/radicale.sh" start "$DEMO/radicale" >/dev/null

"$ROOT/scripts/demo/fill-imap.sh" "$DEMO/dovecot" "$DEMO/imap-mail"
"$ROOT/scripts/demo/fill-dav.sh" "$DEMO/radicale"

IMAP_USER="$(value dovecot USER1)"
IMAP_PASS="$(value dovecot PASS1)"
DAV_USER="$(value radicale USER)"
DAVS="$(value radicale DAVS_URL)"
# The account's settings as the page's account form sends them; the Radicale user has the same
# name and password as the Dovecot one.
(
  umask 077
  printf '{"name":"Demo IMAP","email":"%s@example.org","imap_host":"127.0.0.1","imap_port":%s,"username":"%s","password":"%s","caldav_url":"%s%s/","carddav_url":"%s%s/"}\n' \
    "$IMAP_USER" "$(value dovecot IMAP_PORT)" "$IMAP_USER" "$IMAP_PASS" "$DAVS" "$DAV_USER" \
    "$DAVS" "$DAV_USER" >"$DEMO/imap-account.json"
)

mkdir -p "$HOME_DIR/.local/share" "$HOME_DIR/.config" "$HOME_DIR/.cache" "$PROGRAM_TMP"
chmod 700 "$HOME_DIR" "$PROGRAM_TMP"
SERVER="$(value vexmo HTTPS_URL)"
cat <<INFO
zelvo demo (data in $DEMO, removed when the program closes normally)
  groupware server  $SERVER   user alice   password $(value vexmo PASS)
                    also: tina (authenticator, secret $(value vexmo TOTP_SECRET)), nora (sets one up), bob
                    control: $(value vexmo CONTROL_URL)
  IMAP (Dovecot)    localhost:$(value dovecot IMAP_PORT) (TLS)   $IMAP_USER / $IMAP_PASS   (added as "Demo IMAP")
  CalDAV/CardDAV    $DAVS   $DAV_USER / $(value radicale PASS)
  test CA           $(value vexmo CA_FILE)
  program log       $APP_LOG
INFO

HOME="$HOME_DIR" XDG_DATA_HOME="$HOME_DIR/.local/share" XDG_CONFIG_HOME="$HOME_DIR/.config" \
  XDG_CACHE_HOME="$HOME_DIR/.cache" TMPDIR="$PROGRAM_TMP" NO_AT_BRIDGE=1 \
  SSL_CERT_FILE="$(value vexmo CA_FILE)" \
  DBUS_SESSION_BUS_ADDRESS="$(value keyring DBUS_SESSION_BUS_ADDRESS)" \
  setsid node "$ROOT/scripts/demo/drive.mjs" "$PROGRAM" "$SERVER" "$(value vexmo USER)" \
  "$OUTPUT_LOG" "$DEMO/imap-account.json" &
DRIVER=$!
wait "$DRIVER" || STATUS=$?
exit "$STATUS"
