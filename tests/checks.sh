# shellcheck shell=bash
# Sourced by the shell-script tests: PASS and FAIL lines and the count of failures, which the
# script's last command turns into its status with `checks_done`.
failures=0
pass() { echo "PASS $1"; }
fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}
check() { # label command...: passes when the command succeeds
  local label=$1
  shift
  if "$@"; then pass "$label"; else fail "$label"; fi
}
checks_done() { # the count, and the status: 0 when nothing failed
  echo "$failures failure(s)"
  [ "$failures" -eq 0 ]
}
# windows_text <IN >OUT: what one of our Windows programs printed or wrote, as this shell reads
# text: without its line ends' carriage returns, and from the ANSI code page (1252 under Wine
# here, where a path's letter beyond ASCII is one byte) into UTF-8.
windows_text() { tr -d '\r' | iconv -f CP1252 -t UTF-8; }
# shown_as LABEL <IN: each line of the input shown indented after LABEL, beneath the checks.
shown_as() { sed "s/^/    $1: /"; }
# gave_up_unsupported LABEL STATUS OUTPUT: a host run while the only adapter could not duplicate
# (every DuplicateOutput failing with DXGI_ERROR_UNSUPPORTED) gave up at once: status 1, and the
# diagnosis's cause and what to do in what it printed.
gave_up_unsupported() {
  check "$1: status 1 ($2)" test "$2" -eq 1
  check "$1: the cause" grep -q 'no-duplication-here' <<<"$3"
  check "$1: what to do" grep -q 'update the graphics driver, or try another display mode' <<<"$3"
}
