# The package tests' way to report: one line a check, "ok", "FAIL" with details, or "SKIPPED"
# with the reason; the counts for the summary. Sourced, not run.
PASSED=0
FAILED=0
SKIPPED=0
pass() { echo "ok   - $1"; PASSED=$((PASSED + 1)); }
fail() {  # NAME [DETAIL LINES...]
  echo "FAIL - $1"
  local line
  for line in "${@:2}"; do printf '       %s\n' "$line"; done
  FAILED=$((FAILED + 1))
}
skip() { echo "SKIPPED - $1"; echo "SKIPPED   ($2)"; SKIPPED=$((SKIPPED + 1)); }
expect_equal() {  # NAME SEEN EXPECTED
  if [[ $2 == "$3" ]]; then pass "$1"; else fail "$1" "seen:     $2" "expected: $3"; fi
}
