#!/bin/sh
# The benchmarks, run by hand (make bench): bench/run.sh BIN_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-build/bin}
echo "== listing (kelpra-list)"
"$here/list_bench.sh" "$bin"
