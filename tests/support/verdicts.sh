# Sourced by the test scripts: ok and fail count the checks, verdict prints the count and is
# the script's status.
passed=0 failed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
verdict() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
}
