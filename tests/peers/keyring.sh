#!/usr/bin/env bash
# Desktop keyring: a private D-Bus session bus (no service activation, so nothing else is ever
# started on it) and gnome-keyring-daemon's Secret Service on that bus, its login keyring unlocked
# at start (else stores fail), with its own HOME and XDG folders in DIR. Tests point
# DBUS_SESSION_BUS_ADDRESS at the bus before touching libsecret (zelvo::test::use_keyring_peer).
#
#   start DIR [--fresh]   --fresh forgets the stored secrets
#   stop DIR [--fresh]
#
# keys: DBUS_SESSION_BUS_ADDRESS, HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR, KEYRING_PASSWORD, CTL, DIR
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
parse_args "$@"

BUS_CONF="$DIR/bus.conf"
PASSWORD=keyring-secret

forget_state() {
  rm -rf "${DIR:?}/home"
}

write_bus_config() {
  cat >"$BUS_CONF" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=${TMPDIR:-/tmp}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
}

# The PID of the connection that owns NAME on the bus, or nothing.
name_owner_pid() {
  dbus-send --bus="$1" --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID "string:$2" 2>/dev/null |
    awk '{ print $2 }'
}

start() {
  stop_daemons
  [ $FRESH -eq 0 ] || forget_state
  local home="$DIR/home" run
  run="$(socket_dir run)"
  mkdir -p "$home/.local/share" "$home/.config" "$home/.cache"
  chmod 700 "$home"
  write_bus_config

  local out bus bus_pid
  out="$(dbus-daemon --config-file="$BUS_CONF" --fork --print-address=1 --print-pid=1 \
    --nosyslog)" || die "dbus-daemon did not start"
  bus="$(sed -n 1p <<<"$out")"
  bus_pid="$(sed -n 2p <<<"$out")"
  if [ -z "$bus" ] || [ -z "$bus_pid" ] || ! ours "$bus_pid" "$BUS_CONF"; then
    die "dbus-daemon said: $out"
  fi
  echo "$bus_pid" >"$DIR/bus.pid"

  local pid
  printf '%s' "$PASSWORD" |
    env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$home/.local/share" \
      XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$run" \
      DBUS_SESSION_BUS_ADDRESS="$bus" \
      gnome-keyring-daemon --foreground --unlock --components=secrets \
      --control-directory="$run/keyring" >"$DIR/keyring.log" 2>&1 &
  pid=$!
  echo "$pid" >"$DIR/keyring.pid"
  # Ready once it has said where its control socket is and owns the Secret Service name.
  if ! wait_for_log "$pid" "$DIR/keyring.log" "^GNOME_KEYRING_CONTROL="; then
    cat "$DIR/keyring.log" >&2
    die "gnome-keyring-daemon did not start"
  fi
  local deadline=$((SECONDS + 20))
  until [ "$(name_owner_pid "$bus" org.freedesktop.secrets)" = "$pid" ]; do
    if ! alive "$pid" || [ $SECONDS -ge $deadline ]; then
      cat "$DIR/keyring.log" >&2
      die "gnome-keyring-daemon did not take the bus name"
    fi
    sleep 0.05
  done
  write_info "DBUS_SESSION_BUS_ADDRESS=$bus" "HOME=$home" \
    "XDG_DATA_HOME=$home/.local/share" "XDG_RUNTIME_DIR=$run" "KEYRING_PASSWORD=$PASSWORD" \
    "CTL=$PEERS_SCRIPT_DIR/keyring.sh" "DIR=$DIR"
}

stop_daemons() {
  local run="$DIR/run"
  [ ! -f "$DIR/run.tmpdir" ] || run="$(cat "$DIR/run.tmpdir")"
  stop_pidfile "$DIR/keyring.pid" "--control-directory=$run/keyring"
  stop_pidfile "$DIR/bus.pid" "$BUS_CONF"
  rm -f "$DIR/info"
  remove_socket_dir run
}

stop() {
  stop_daemons
  [ $FRESH -eq 0 ] || forget_state
}

run_action
