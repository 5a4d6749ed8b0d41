#!/usr/bin/env bash
# Radicale CalDAV/CardDAV server: htpasswd users (plain), owner_only rights, collections in DIR.
# Two processes share the collections: one over HTTP (DAV_URL), one over HTTPS with the test CA's
# localhost certificate (DAVS_URL). Each user's principal and home sets are /<user>/.
#
#   start DIR [--fresh]   certificates from $ZELVO_CERTS_DIR, else DIR/../certs; --fresh empties
#                         the collections and takes new ports
#   stop DIR [--fresh]
#
# keys: DAV_PORT, DAV_URL (http://127.0.0.1:PORT/), DAVS_PORT, DAVS_URL (https://localhost:PORT/),
#       CA_FILE, USER, PASS, USER2, PASS2, COLLECTIONS, CTL, DIR
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
parse_args "$@"

forget_state() {
  rm -rf "$DIR/collections" "$DIR/http.port" "$DIR/https.port"
}

# config NAME PORT [SSL_LINES]: the configuration of one of the two servers. Radicale stops
# accepting at max_connections (8 by default) open connections, and a client's idle keep-alive
# connection holds its slot for the socket timeout (30 s): the suite's parallel clients would wait on
# each other's idle connections.
config() {
  local name="$1" port="$2" ssl="${3:-}"
  cat >"$DIR/$name.config" <<EOF
[server]
hosts = 127.0.0.1:$port
max_connections = 512
$ssl
[auth]
type = htpasswd
htpasswd_filename = $DIR/users
htpasswd_encryption = plain
delay = 0
[storage]
filesystem_folder = $DIR/collections
[rights]
type = owner_only
[web]
type = none
[logging]
level = info
mask_passwords = True
EOF
}

# run_server NAME [SSL_LINES]: starts one server, trying other ports while its port is taken;
# sets PORT.
run_server() {
  local name="$1" ssl="${2:-}" pid tries=0
  PORT="$(cat "$DIR/$name.port" 2>/dev/null || pick_port)"
  while :; do
    tries=$((tries + 1))
    config "$name" "$PORT" "$ssl"
    : >"$DIR/$name.log"
    /usr/bin/radicale -C "$DIR/$name.config" >>"$DIR/$name.log" 2>&1 &
    pid=$!
    if wait_for_log "$pid" "$DIR/$name.log" "\[INFO\] Radicale server ready" &&
      listening_pid "$PORT" "$pid"; then
      break
    fi
    stop_pid "$pid"
    if [ $tries -ge 10 ] || ! grep -q "Address already in use" "$DIR/$name.log"; then
      cat "$DIR/$name.log" >&2
      die "radicale ($name) did not start"
    fi
    echo "radicale.sh: port $PORT is taken, trying another" >&2
    PORT="$(pick_port)"
  done
  echo "$pid" >"$DIR/$name.pid"
  echo "$PORT" >"$DIR/$name.port"
}

start() {
  stop_servers
  [ $FRESH -eq 0 ] || forget_state
  local certs
  certs="$(certs_dir)"
  mkdir -p "$DIR/collections"
  (umask 077 && printf '%s\n' user1:user1-secret user2:user2-secret \
    user3:user3-secret >"$DIR/users")
  run_server http
  local http="$PORT"
  run_server https "$(printf 'ssl = True\ncertificate = %s\nkey = %s' \
    "$(info_value "$certs" SERVER_CERT)" "$(info_value "$certs" SERVER_KEY)")"
  local https="$PORT"
  write_info "DAV_PORT=$http" "DAV_URL=http://127.0.0.1:$http/" \
    "DAVS_PORT=$https" "DAVS_URL=https://localhost:$https/" \
    "CA_FILE=$(info_value "$certs" CA_FILE)" \
    "USER=user1" "PASS=user1-secret" "USER2=user2" "PASS2=user2-secret" \
    "USER3=user3" "PASS3=user3-secret" \
    "COLLECTIONS=$DIR/collections" "CTL=$PEERS_SCRIPT_DIR/radicale.sh" "DIR=$DIR"
}

stop_servers() {
  stop_pidfile "$DIR/http.pid" "$DIR/http.config"
  stop_pidfile "$DIR/https.pid" "$DIR/https.config"
  rm -f "$DIR/info"
}

stop() {
  stop_servers
  [ $FRESH -eq 0 ] || forget_state
}

run_action
