#!/usr/bin/env bash
# Groupware test server (tests/vexmo-server, Node): the protocol on HTTP, on HTTPS with the test
# CA's localhost certificate and on HTTPS with the wrong-host certificate; the control port for
# tests. Seeded users: alice (plain), tina (authenticator), nora (authenticator not set up), bob.
#
#   start DIR [--fresh]   certificates from $ZELVO_CERTS_DIR, else DIR/../certs; the seed
#                         $ZELVO_VEXMO_SEED (tests, else demo: the demo's sample data)
#   stop DIR [--fresh]
#
# A start after a stop of the same DIR listens on the same ports again (when they are still free),
# so that a client reconnects; the state is the seed again. --fresh takes new ports.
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

# run_server PORTS...: starts the server on the ports http, https, wrong and control (0: any);
# sets PID, or fails when it did not start.
run_server() {
  local certs
  certs="$(certs_dir)"
  : >"$DIR/vexmo.log"
  node "$SERVER_DIR/src/main.mjs" \
    --cert "$(info_value "$certs" SERVER_CERT)" --key "$(info_value "$certs" SERVER_KEY)" \
    --wrong-cert "$(info_value "$certs" WRONG_HOST_CERT)" \
    --wrong-key "$(info_value "$certs" WRONG_HOST_KEY)" \
    --http-port "$1" --https-port "$2" --wrong-port "$3" --control-port "$4" \
    --seed "${ZELVO_VEXMO_SEED:-tests}" >>"$DIR/vexmo.log" 2>&1 &
  PID=$!
  # Node starting beside a busy machine's builds may take a minute; the wait ends at once when the
  # server dies, so the bound is only for a hang.
  wait_for_log "$PID" "$DIR/vexmo.log" '^vexmo ready ' 120 && return 0
  stop_pid "$PID"
  return 1
}

start() {
  stop
  [ $FRESH -eq 0 ] || rm -f "$DIR/ports"
  [ -d "$SERVER_DIR/node_modules/qrcode" ] ||
    die "$SERVER_DIR/node_modules is missing: run 'npm ci' there (scripts/bootstrap does)"
  # The ports of an earlier start of this DIR first, so that a restart keeps them; free ones below
  # the range of outgoing connections otherwise, and others while one of them is taken.
  local certs pid ports tries=0
  certs="$(certs_dir)"
  ports="$(cat "$DIR/ports" 2>/dev/null || echo "$(pick_port) $(pick_port) $(pick_port) $(pick_port)")"
  # shellcheck disable=SC2086 # four port numbers
  until run_server $ports; do
    tries=$((tries + 1))
    if [ $tries -ge 10 ] || ! grep -q "EADDRINUSE" "$DIR/vexmo.log"; then
      cat "$DIR/vexmo.log" >&2
      die "the groupware test server did not start"
    fi
    echo "vexmo.sh: a port of $ports is taken, trying others" >&2
    ports="$(pick_port) $(pick_port) $(pick_port) $(pick_port)"
  done
  pid="$PID"
  echo "$pid" >"$DIR/vexmo.pid"
  local http https wrong control
  http="$(port_of http)"
  https="$(port_of https)"
  wrong="$(port_of wrong)"
  control="$(port_of control)"
  echo "$http $https $wrong $control" >"$DIR/ports"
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
  [ $FRESH -eq 0 ] || rm -f "$DIR/ports"
}

run_action
