# shellcheck shell=bash
# Shared helpers of the peer scripts in this folder (sourced, not run).
#
# Every peer script is called as `<script> start DIR` or `<script> stop DIR`. start makes the
# peer's state in DIR, starts it on 127.0.0.1, waits until the peer itself says it is ready,
# writes DIR/info (KEY=value lines) and prints it; stop ends every process it started, by PID.

set -euo pipefail

PEERS_SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# The action, the absolute state directory and FRESH (1 with --fresh: forget the state that an
# earlier start left in DIR, such as mail and port, instead of starting again with it).
# shellcheck disable=SC2034 # ACTION and FRESH are read by the scripts that source this file
parse_args() {
  [ $# -ge 2 ] || die "usage: $(basename "$0") start|stop DIR [--fresh]"
  ACTION="$1"
  case "$ACTION" in
    start | stop) ;;
    *) die "unknown action '$ACTION' (start or stop)" ;;
  esac
  FRESH=0
  if [ "${3:-}" = "--fresh" ]; then
    FRESH=1
  elif [ -n "${3:-}" ]; then
    die "unknown option '$3'"
  fi
  mkdir -p "$2"
  DIR="$(cd "$2" && pwd)"
}

# A random TCP port from 20000 up to the kernel's range for outgoing connections (which would
# otherwise take the port of a server that is down for a restart), that nothing uses right now.
# Another process can still take it before the peer binds it, so callers start the peer in a loop
# and try another port when the peer dies on start.
pick_port() {
  local low=20000 high=59999 ephemeral port
  ephemeral="$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 0)"
  if [ "$ephemeral" -gt $((low + 1000)) ]; then
    high=$((ephemeral - 1))
  fi
  for _ in $(seq 1 200); do
    port=$((low + (RANDOM * 32768 + RANDOM) % (high - low + 1)))
    if [ -z "$(ss -Htan "sport = :$port" 2>/dev/null)" ]; then
      echo "$port"
      return 0
    fi
  done
  die "no free TCP port found"
}

# Whether PID is alive and not a zombie.
alive() {
  local state
  state="$(ps -o stat= -p "$1" 2>/dev/null)" || return 1
  [ -n "$state" ] && [ "${state#Z}" = "$state" ]
}

# Whether PID is alive and its command line mentions TEXT (guards against a recycled PID).
ours() {
  alive "$1" && tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -qF -- "$2"
}

# wait_for_log PID FILE PATTERN [SECONDS]: waits until FILE holds a line matching the extended
# regular expression PATTERN while PID stays alive. Fails when PID dies or time runs out.
wait_for_log() {
  local pid="$1" file="$2" pattern="$3" seconds="${4:-20}"
  local deadline=$((SECONDS + seconds))
  while [ $SECONDS -lt $deadline ]; do
    alive "$pid" || return 1
    if [ -f "$file" ] && grep -qE -- "$pattern" "$file"; then
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# Whether a TCP listener on 127.0.0.1:PORT belongs to PID or one of its children.
listening_pid() {
  local port="$1" pid="$2" line
  line="$(ss -Htlnp "sport = :$port" 2>/dev/null)" || return 1
  grep -qE "pid=$pid," <<<"$line" && return 0
  local child
  for child in $(pgrep -P "$pid" 2>/dev/null); do
    grep -qE "pid=$child," <<<"$line" && return 0
  done
  return 1
}

# stop_pid PID [SECONDS]: SIGTERM, wait until it is gone, then SIGKILL when it lingers.
stop_pid() {
  local pid="$1" seconds="${2:-10}"
  alive "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  local deadline=$((SECONDS + seconds))
  while alive "$pid" && [ $SECONDS -lt $deadline ]; do
    sleep 0.05
  done
  if alive "$pid"; then
    echo "$(basename "$0"): PID $pid ignored SIGTERM, killing it" >&2
    kill -KILL "$pid" 2>/dev/null || true
    while alive "$pid"; do sleep 0.05; done
  fi
}

# stop_pidfile FILE TEXT: stops the process whose PID FILE records, when it is still ours (its
# command line mentions TEXT), and removes FILE.
stop_pidfile() {
  local file="$1" text="$2" pid
  [ -f "$file" ] || return 0
  pid="$(cat "$file")"
  if [ -n "$pid" ] && ours "$pid" "$text"; then
    stop_pid "$pid"
  fi
  rm -f "$file"
}

# A new empty directory for UNIX sockets: DIR/NAME while that path is short enough for socket names
# under it (sun_path holds 108 bytes), else a private directory under the temporary directory, whose
# path is remembered in DIR/NAME.tmpdir so that stop can remove it.
socket_dir() {
  local name="$1" path="$DIR/$1"
  remove_socket_dir "$name"
  if [ ${#path} -le 64 ]; then
    rm -rf "$path"
    mkdir -p "$path"
    chmod 700 "$path"
    echo "$path"
  else
    path="$(mktemp -d "${TMPDIR:-/tmp}/zelvo-$name.XXXXXX")"
    echo "$path" >"$DIR/$name.tmpdir"
    echo "$path"
  fi
}

remove_socket_dir() {
  local name="$1"
  if [ -f "$DIR/$name.tmpdir" ]; then
    rm -rf "$(cat "$DIR/$name.tmpdir")"
    rm -f "$DIR/$name.tmpdir"
  fi
}

# write_info KEY=value...: writes DIR/info atomically and prints it.
write_info() {
  printf '%s\n' "$@" >"$DIR/info.tmp"
  mv "$DIR/info.tmp" "$DIR/info"
  cat "$DIR/info"
}

# The value of KEY in the info file of another peer's directory.
info_value() {
  local file="$1/info" key="$2"
  [ -f "$file" ] || die "$file is missing (is that peer started?)"
  sed -n "s/^$key=//p" "$file" | head -n 1
}

# The certificates of the certs peer in CERTS (DIR/../certs unless ZELVO_CERTS_DIR says otherwise).
# When the certs peer has not run, they are made here.
certs_dir() {
  local certs="${ZELVO_CERTS_DIR:-$(dirname "$DIR")/certs}"
  if [ ! -f "$certs/info" ]; then
    "$PEERS_SCRIPT_DIR/certs.sh" start "$certs" >/dev/null
  fi
  echo "$certs"
}

# Runs start or stop as the script defines them; a start that fails stops what it had started. A
# stop with --fresh also stops the private instances of the same peer that tests started under
# DIR/../own (zelvo::test::OwnPeer) when a test was killed before it could stop its own.
run_action() {
  case "$ACTION" in
    start)
      basename "$0" >"$DIR/.peer"
      trap stop EXIT
      start
      trap - EXIT
      ;;
    stop)
      stop
      [ "$FRESH" -eq 0 ] || stop_own_instances
      ;;
  esac
}

stop_own_instances() {
  local own
  for own in "$(dirname "$DIR")"/own/*/; do
    if [ -f "$own/.peer" ] && [ "$(cat "$own/.peer")" = "$(basename "$0")" ]; then
      "$0" stop "${own%/}" --fresh
    fi
  done
}
