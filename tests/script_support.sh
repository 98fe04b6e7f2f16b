# Sourced by the test scripts: how they end when a case cannot run here
# (ctest's skip status, 77) or fails.
skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
