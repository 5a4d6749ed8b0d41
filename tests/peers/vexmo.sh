#!/usr/bin/env bash
# Groupware test server (tests/vexmo-server, Node): the protocol on HTTP, on HTTPS with the test
# CA's localhost certificate and on HTTPS with the wrong-host certificate; the control port for
# tests. Seeded users: alice (plain), tina (authenticator), nora (authenticator not set up), bob.
#
#   start DIR [--fresh]   certificates from $ZELVO_CERTS_DIR, else DIR/../certs
#   stop DIR [--fresh]
#
# keys: HTTP_PORT, HTTP_URL, HTTPS_PORT, HTTPS_URL (https://localhost:PORT), WRONG_HOST_PORT,
#       WRONG_HOST_URL, CONTROL_PORT, CONTROL_URL, CA_FILE, USER, PASS, TOTP_USER, TOTP_PASS,
#       TOTP_SECRET, SETUP_USER, SETUP_PASS, USER2, PASS2, PID, DIR
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
parse_args "$@"

SERVER_DIR="$(cd "$PEERS_SCRIPT_DIR/../vexmo-server" && pwd)"

port_of() {
  sed -n "s/^vexmo ready .*\"$1\":\([0-9]*\).*/\1/p" "$DIR/vexmo.log" | head -n 1
}

start() {
  stop
  [ -d "$SERVER_DIR/node_modules/qrcode" ] ||
    die "$SERVER_DIR/node_modules is missing: run 'npm ci' there (scripts/bootstrap does)"
  local certs pid
  certs="$(certs_dir)"
  : >"$DIR/vexmo.log"
  node "$SERVER_DIR/src/main.mjs" \
    --cert "$(info_value "$certs" SERVER_CERT)" --key "$(info_value "$certs" SERVER_KEY)" \
    --wrong-cert "$(info_value "$certs" WRONG_HOST_CERT)" \
    --wrong-key "$(info_value "$certs" WRONG_HOST_KEY)" >>"$DIR/vexmo.log" 2>&1 &
  pid=$!
  # Node starting beside a busy machine's builds may take a minute; the wait ends at once when the
  # server dies, so the bound is only for a hang.
  if ! wait_for_log "$pid" "$DIR/vexmo.log" '^vexmo ready ' 120; then
    cat "$DIR/vexmo.log" >&2
    stop_pid "$pid"
    die "the groupware test server did not start"
  fi
  echo "$pid" >"$DIR/vexmo.pid"
  local http https wrong control
  http="$(port_of http)"
  https="$(port_of https)"
  wrong="$(port_of wrong)"
  control="$(port_of control)"
  write_info "HTTP_PORT=$http" "HTTP_URL=http://127.0.0.1:$http" \
    "HTTPS_PORT=$https" "HTTPS_URL=https://localhost:$https" \
    "WRONG_HOST_PORT=$wrong" "WRONG_HOST_URL=https://localhost:$wrong" \
    "CONTROL_PORT=$control" "CONTROL_URL=http://127.0.0.1:$control" \
    "CA_FILE=$(info_value "$certs" CA_FILE)" \
    "USER=alice" "PASS=alice-secret" "TOTP_USER=tina" "TOTP_PASS=tina-secret" \
    "TOTP_SECRET=JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP" "SETUP_USER=nora" "SETUP_PASS=nora-secret" \
    "USER2=bob" "PASS2=bob-secret" "PID=$pid" "DIR=$DIR"
}

stop() {
  stop_pidfile "$DIR/vexmo.pid" "$SERVER_DIR/src/main.mjs"
  rm -f "$DIR/info"
}

run_action
