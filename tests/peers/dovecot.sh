#!/usr/bin/env bash
# Dovecot IMAP server: implicit TLS on 127.0.0.1 with the test CA's localhost certificate,
# passwd-file users, Maildir, the SPECIAL-USE folders Drafts, Sent, Trash and Junk, IDLE.
#
#   start DIR [--fresh]   certificates from $ZELVO_CERTS_DIR, else DIR/../certs; connections per
#                         user and address limited to $ZELVO_DOVECOT_USERIP_LIMIT, else 100
#   stop DIR [--fresh]    --fresh also removes the mail
#
# A start after a stop of the same DIR keeps the mail and listens on the same port again (when it is
# still free), so a test can take the server down and bring it back with `$CTL stop $DIR` and
# `$CTL start $DIR`. --fresh starts with empty mailboxes on a new port.
# The shared instance serves every test of a ctest run; a test that stops it should rather start its
# own instance in its own DIR (zelvo::test::OwnPeer) so parallel tests keep theirs.
#
# Users: USER1/PASS1 and USER2/PASS2; USER_RAW/PASS_RAW is logged on the wire after login: each of
# its sessions leaves <date>-<time>.<pid>.<n>.in (client to server) and .out in RAWLOG_DIR. Any
# other name that starts with ANY_USER_PREFIX logs in with ANY_USER_PASS and gets mailboxes of its
# own, so that tests running in parallel need not share one user's mail; such a user's sessions are
# logged the same way in USER_RAWLOG_DIR/<name> once a test has made that folder (writable by all).
#
# keys: IMAP_PORT, CA_FILE, USER1, PASS1, USER2, PASS2, USER_RAW, PASS_RAW, RAWLOG_DIR, CONF (for
#       doveadm -c), MAIL_ROOT (one folder per user holding Maildir/), MAIL_OWNER (uid:gid that owns
#       the mail), ANY_USER_PREFIX, ANY_USER_PASS, USER_RAWLOG_DIR, LOG, CTL (this script), DIR
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
parse_args "$@"

CONF="$DIR/dovecot.conf"
PIDFILE="$DIR/dovecot.pid"
ANY_PREFIX=test-
ANY_PASS=any-secret

# Where mail lives (MAIL_SIDE holds mail/, rawlog/ and user-rawlog/) and who owns it. Run by root,
# Dovecot refuses mail processes as root: the mail then belongs to nobody, in DIR when nobody can
# reach it, else in a private temporary folder. A restart finds what the first start chose.
mail_side() {
  if [ -f "$DIR/mail.tmpdir" ] && [ -d "$(cat "$DIR/mail.tmpdir")/mail" ]; then
    MAIL_SIDE="$(cat "$DIR/mail.tmpdir")"
  elif [ -d "$DIR/mail" ]; then
    MAIL_SIDE="$DIR"
  else
    rm -f "$DIR/mail.tmpdir"
    if [ "$(id -u)" -ne 0 ]; then
      MAIL_SIDE="$DIR" MAIL_UID="$(id -u)" MAIL_GID="$(id -g)"
      return
    fi
    MAIL_UID="$(id -u nobody)" MAIL_GID="$(id -g nobody)"
    if setpriv --reuid="$MAIL_UID" --regid="$MAIL_GID" --clear-groups test -x "$DIR"; then
      MAIL_SIDE="$DIR"
    else
      MAIL_SIDE="$(mktemp -d "${TMPDIR:-/tmp}/zelvo-dovecot-mail.XXXXXX")"
      chmod 711 "$MAIL_SIDE"
      echo "$MAIL_SIDE" >"$DIR/mail.tmpdir"
    fi
    return
  fi
  MAIL_UID="$(stat -c %u "$MAIL_SIDE/mail")" MAIL_GID="$(stat -c %g "$MAIL_SIDE/mail")"
}

forget_state() {
  if [ -f "$DIR/mail.tmpdir" ]; then
    rm -rf "$(cat "$DIR/mail.tmpdir")"
    rm -f "$DIR/mail.tmpdir"
  fi
  rm -rf "$DIR/mail" "$DIR/rawlog" "$DIR/user-rawlog" "$DIR/port"
}

write_config() {
  local port="$1" certs="$2" run="$3"
  cat >"$CONF" <<EOF
protocols = imap
listen = 127.0.0.1
base_dir = $run
state_dir = $DIR/state
log_path = $DIR/dovecot.log
instance_name = zelvo-test-$port
shutdown_clients = yes
ssl = required
ssl_cert = <$(info_value "$certs" SERVER_CERT)
ssl_key = <$(info_value "$certs" SERVER_KEY)
ssl_min_protocol = TLSv1.2
disable_plaintext_auth = yes
auth_mechanisms = plain login
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $DIR/users
}
userdb {
  driver = passwd-file
  args = username_format=%u $DIR/users
}
passdb {
  driver = static
  args = password=$ANY_PASS
  username_filter = $ANY_PREFIX*
}
userdb {
  driver = static
  args = uid=$MAIL_UID gid=$MAIL_GID home=$MAIL_SIDE/mail/%u rawlog_dir=$MAIL_SIDE/user-rawlog/%u
}
first_valid_uid = 1
mail_location = maildir:~/Maildir
namespace inbox {
  inbox = yes
  separator = /
  mailbox Drafts {
    special_use = \\Drafts
    auto = subscribe
  }
  mailbox Sent {
    special_use = \\Sent
    auto = subscribe
  }
  mailbox Trash {
    special_use = \\Trash
    auto = subscribe
  }
  mailbox Junk {
    special_use = \\Junk
    auto = subscribe
  }
}
protocol imap {
  mail_max_userip_connections = ${ZELVO_DOVECOT_USERIP_LIMIT:-100}
}
# Tests log in with wrong passwords on purpose: answer at once, and keep the failures from slowing
# every later login from 127.0.0.1 (no anvil-auth-penalty socket turns the penalty off).
auth_failure_delay = 0
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = $port
    ssl = yes
  }
}
EOF
  if [ "$(id -u)" -eq 0 ]; then
    # The users file may sit where the internal user cannot read it.
    printf 'service auth {\n  user = root\n}\n' >>"$CONF"
  else
    cat >>"$CONF" <<EOF
default_internal_user = $(id -un)
default_internal_group = $(id -gn)
default_login_user = $(id -un)
service anvil {
  chroot =
}
service imap-login {
  chroot =
}
EOF
  fi
}

start() {
  stop_pidfile "$PIDFILE" "$CONF"
  [ $FRESH -eq 0 ] || forget_state
  local certs
  certs="$(certs_dir)"
  rm -rf "$DIR/state" "$DIR/users" "$DIR/dovecot.log"
  mkdir -p "$DIR/state"
  local run
  run="$(socket_dir run)"
  chmod 755 "$run"
  mail_side
  local mail="$MAIL_SIDE/mail" rawlog="$MAIL_SIDE/rawlog" user_rawlog="$MAIL_SIDE/user-rawlog"
  mkdir -p "$mail/user1" "$mail/user2" "$mail/raw" "$rawlog" "$user_rawlog"
  chown "$MAIL_UID:$MAIL_GID" "$mail" "$mail/user1" "$mail/user2" "$mail/raw" "$rawlog"
  chmod 1777 "$user_rawlog"
  umask 077
  cat >"$DIR/users" <<EOF
user1:{PLAIN}user1-secret:$MAIL_UID:$MAIL_GID::$mail/user1::
user2:{PLAIN}user2-secret:$MAIL_UID:$MAIL_GID::$mail/user2::
raw:{PLAIN}raw-secret:$MAIL_UID:$MAIL_GID::$mail/raw::userdb_rawlog_dir=$rawlog
EOF
  umask 022

  # The port of an earlier start of this DIR first, so that a restart keeps it.
  local port pid tries=0
  port="$(cat "$DIR/port" 2>/dev/null || pick_port)"
  while :; do
    tries=$((tries + 1))
    write_config "$port" "$certs" "$run"
    : >"$DIR/dovecot.log"
    dovecot -F -c "$CONF" >>"$DIR/dovecot.log" 2>&1 &
    pid=$!
    if wait_for_log "$pid" "$DIR/dovecot.log" "master: Info: Dovecot .* starting up" &&
      listening_pid "$port" "$pid"; then
      break
    fi
    stop_pid "$pid"
    if [ $tries -ge 10 ] || ! grep -q "Address already in use" "$DIR/dovecot.log"; then
      cat "$DIR/dovecot.log" >&2
      die "dovecot did not start"
    fi
    echo "dovecot.sh: port $port is taken, trying another" >&2
    port="$(pick_port)"
  done
  echo "$pid" >"$PIDFILE"
  echo "$port" >"$DIR/port"
  write_info "IMAP_PORT=$port" "CA_FILE=$(info_value "$certs" CA_FILE)" \
    "USER1=user1" "PASS1=user1-secret" "USER2=user2" "PASS2=user2-secret" \
    "USER_RAW=raw" "PASS_RAW=raw-secret" "RAWLOG_DIR=$rawlog" \
    "CONF=$CONF" "MAIL_ROOT=$mail" "MAIL_OWNER=$MAIL_UID:$MAIL_GID" \
    "ANY_USER_PREFIX=$ANY_PREFIX" "ANY_USER_PASS=$ANY_PASS" "USER_RAWLOG_DIR=$user_rawlog" \
    "LOG=$DIR/dovecot.log" "CTL=$PEERS_SCRIPT_DIR/dovecot.sh" "DIR=$DIR"
}

stop() {
  stop_pidfile "$PIDFILE" "$CONF"
  rm -f "$DIR/info"
  remove_socket_dir run
  [ $FRESH -eq 0 ] || forget_state
}

run_action
