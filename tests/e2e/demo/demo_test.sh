#!/usr/bin/env bash
# The demo's start script (scripts/run --demo) with real peers and a stand-in for the program that
# writes data and ends as told: killed by a signal or ending with an error code, the demo keeps its
# folder with the program's data and output and names it in one line, and stops every peer; ending
# normally, it leaves nothing behind.
#
#   demo_test.sh SOURCE_DIR PEERS_DIR   (PEERS_DIR holds the started xvfb peer)
set -euo pipefail
root="$1"
display="$(sed -n 's/^DISPLAY=//p' "$2/xvfb/info")"
work="$(mktemp -d "${TMPDIR:-/tmp}/zelvo-demo-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Run as root, Dovecot's mail processes run as nobody and must pass through to the demo's folder.
chmod 711 "$work"
mkdir -p "$work/build/tests/web" "$work/tmp"
program="$work/build/tests/web/zelvo-all-web-test"
cat >"$program" <<'SH'
#!/usr/bin/env bash
echo "stand-in program started"
mkdir -p "$XDG_DATA_HOME/zelvo"
echo "unsaved draft" >"$XDG_DATA_HOME/zelvo/draft"
if [ "$DEMO_TEST_END" = kill ]; then kill -KILL $$; fi
exit "$DEMO_TEST_END"
SH
chmod +x "$program"

fail() {
  echo "FAIL ($end): $*" >&2
  cat "$work/err" >&2
  exit 1
}

# run END: the demo with the stand-in ending as END says; sets rc.
run() {
  end="$1"
  rc=0
  DEMO_TEST_END="$end" TMPDIR="$work/tmp" DISPLAY="$display" \
    "$root/scripts/demo/start.sh" "$work/build" >"$work/out" 2>"$work/err" || rc=$?
}

for case in "kill|137|killed by SIGKILL" "3|3|exit code 3"; do
  IFS='|' read -r end want reason <<<"$case"
  run "$end"
  [ "$rc" -eq "$want" ] || fail "exit status $rc, not $want"
  lines="$(grep -c '^zelvo demo: the program ended abnormally' "$work/err" || true)"
  [ "$lines" -eq 1 ] || fail "$lines lines say that the program ended abnormally"
  line="$(grep '^zelvo demo: the program ended abnormally' "$work/err")"
  [[ "$line" == *"($reason)"* ]] || fail "the line does not say '$reason': $line"
  kept="$(sed -n 's/.* are kept in \([^ ]*\) .*/\1/p' <<<"$line")"
  [[ "$kept" == "$work/tmp/zelvo-demo."* ]] || fail "no demo folder named: $line"
  [ "$(cat "$kept/home/.local/share/zelvo/draft")" = "unsaved draft" ] || fail "the data is gone"
  grep -q "stand-in program started" "$kept/program-output.log" || fail "the output is gone"
  [[ "$line" == *"$kept/tmp/zelvo-all-logs-$(id -u)/zelvo-all-ostrane.log"* ]] ||
    fail "the program log is not named: $line"
  if pgrep -f -- "$kept" >/dev/null; then
    fail "still running: $(pgrep -af -- "$kept")"
  fi
  rm -rf "$kept"
done

run 0
[ "$rc" -eq 0 ] || fail "exit status $rc after a normal end"
! grep -q 'ended abnormally' "$work/err" || fail "a normal end is called abnormal"
[ -z "$(ls -A "$work/tmp")" ] || fail "left behind: $(ls -A "$work/tmp")"
echo "the demo keeps its folder after a crash and removes it after a normal end"
