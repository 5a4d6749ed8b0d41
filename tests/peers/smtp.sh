#!/usr/bin/env bash
# SMTP submission server (smtp_server.py, aiosmtpd): STARTTLS with the test CA's localhost
# certificate, then AUTH PLAIN or LOGIN, both required. Each received message is a file in SPOOL:
# <name>.eml and its envelope <name>.json ({"mail_from", "rcpt_tos", "mail_options", "rcpt_options",
# "helo", "user", "tls"}). NOTLS_PORT is a second listener that never offers STARTTLS; recipients
# @REJECT_DOMAIN are refused with 550.
#
#   start DIR [--fresh]   certificates from $ZELVO_CERTS_DIR, else DIR/../certs; --fresh empties
#                         SPOOL and takes a new port
#   stop DIR [--fresh]
#
# keys: SMTP_PORT, NOTLS_PORT, CA_FILE, USER, PASS, SPOOL, REJECT_DOMAIN, LOG, CTL, DIR
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
parse_args "$@"

PIDFILE="$DIR/smtp.pid"
SERVER="$PEERS_SCRIPT_DIR/smtp_server.py"
USER_NAME=sender
PASSWORD=sender-secret

forget_state() {
  rm -rf "$DIR/spool" "$DIR/port"
}

start() {
  stop_pidfile "$PIDFILE" "$DIR/credentials"
  [ $FRESH -eq 0 ] || forget_state
  local certs
  certs="$(certs_dir)"
  mkdir -p "$DIR/spool"
  (umask 077 && echo "$USER_NAME:$PASSWORD" >"$DIR/credentials")

  local port notls pid tries=0
  port="$(cat "$DIR/port" 2>/dev/null || pick_port)"
  while :; do
    tries=$((tries + 1))
    notls="$(pick_port)"
    : >"$DIR/smtp.log"
    /usr/bin/python3 -u "$SERVER" --port "$port" --notls-port "$notls" \
      --cert "$(info_value "$certs" SERVER_CERT)" --key "$(info_value "$certs" SERVER_KEY)" \
      --spool "$DIR/spool" --credentials "$DIR/credentials" >>"$DIR/smtp.log" 2>&1 &
    pid=$!
    if wait_for_log "$pid" "$DIR/smtp.log" "^SMTP server ready on 127.0.0.1:$port " &&
      listening_pid "$port" "$pid" && listening_pid "$notls" "$pid"; then
      break
    fi
    stop_pid "$pid"
    if [ $tries -ge 10 ] || ! grep -q "Address already in use" "$DIR/smtp.log"; then
      cat "$DIR/smtp.log" >&2
      die "the SMTP server did not start"
    fi
    echo "smtp.sh: port $port or $notls is taken, trying others" >&2
    port="$(pick_port)"
  done
  echo "$pid" >"$PIDFILE"
  echo "$port" >"$DIR/port"
  write_info "SMTP_PORT=$port" "NOTLS_PORT=$notls" "CA_FILE=$(info_value "$certs" CA_FILE)" \
    "USER=$USER_NAME" "PASS=$PASSWORD" "SPOOL=$DIR/spool" "REJECT_DOMAIN=reject.invalid" \
    "LOG=$DIR/smtp.log" "CTL=$PEERS_SCRIPT_DIR/smtp.sh" "DIR=$DIR"
}

stop() {
  stop_pidfile "$PIDFILE" "$DIR/credentials"
  rm -f "$DIR/info"
  [ $FRESH -eq 0 ] || forget_state
}

run_action
