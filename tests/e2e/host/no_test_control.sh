#!/usr/bin/env bash
# The program has no test control channel: neither the channel's code nor the variable that names
# its descriptor is in it. The test build beside it must have both, so that the check cannot pass
# because the names were not found at all (a stripped binary, a renamed function).
# Usage: no_test_control.sh <program> <test build of the program>
set -euo pipefail
program=$1
test_build=$2

# grep reads nm's whole output: an early exit would fail the pipe under pipefail.
has_code() { nm -C --defined-only "$1" | grep 'zelvo::host::start_test_control' >/dev/null; }
has_variable() { grep -q -a 'ZELVO_TEST_CONTROL_FD' "$1"; }

if ! has_code "$test_build" || ! has_variable "$test_build"; then
  echo "the test build $test_build lacks the test control channel; the check cannot tell" >&2
  exit 1
fi
if has_code "$program" || has_variable "$program"; then
  echo "the program $program carries the test control channel" >&2
  exit 1
fi
echo "the program carries no test control channel"
