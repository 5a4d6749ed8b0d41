#!/usr/bin/env bash
# X display: Xvfb on the first free display number (it picks one itself and says which once it
# accepts clients), 1920x1080x24, no TCP.
#
#   start DIR
#   stop DIR
#
# keys: DISPLAY, CTL, DIR
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
parse_args "$@"

PIDFILE="$DIR/xvfb.pid"

# Whether PID is the Xvfb that listens for clients of display NUMBER.
holds_display() {
  local pid="$1" number="$2"
  ours "$pid" Xvfb && ss -Hxlp | grep -F "/tmp/.X11-unix/X$number " | grep -qF "pid=$pid,"
}

start() {
  stop
  rm -f "$DIR/display" "$DIR/xvfb.log"
  : >"$DIR/display"
  local pid number
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$DIR/display" >"$DIR/xvfb.log" 2>&1 &
  pid=$!
  if ! wait_for_log "$pid" "$DIR/display" "^[0-9]+$"; then
    stop_pid "$pid"
    cat "$DIR/xvfb.log" >&2
    die "Xvfb did not start"
  fi
  number="$(head -n 1 "$DIR/display")"
  if ! holds_display "$pid" "$number"; then
    stop_pid "$pid"
    die "display :$number is not held by Xvfb $pid"
  fi
  echo "$pid" >"$PIDFILE"
  write_info "DISPLAY=:$number" "CTL=$PEERS_SCRIPT_DIR/xvfb.sh" "DIR=$DIR"
}

stop() {
  if [ -f "$PIDFILE" ] && [ -f "$DIR/display" ]; then
    local pid number
    pid="$(cat "$PIDFILE")"
    number="$(head -n 1 "$DIR/display")"
    if holds_display "$pid" "$number"; then
      stop_pid "$pid"
    fi
  fi
  rm -f "$PIDFILE" "$DIR/info"
}

run_action
