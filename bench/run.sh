#!/bin/sh
# The benchmarks, run by hand (make bench): bench/run.sh BIN_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-build/bin}
echo "== listing (kelpra-list)"
"$here/list_bench.sh" "$bin"
echo "== scan of a crowded upload directory, move of a large archive"
"$here/scan_move_bench.sh" "$bin"
echo "== whole batch of uploads, interleaved with the floor and the peers"
"$here/batch_bench.sh" "$bin" || echo "(a target is not met)"
echo "== large uploads against the durable move by hand; copy steps"
"$here/large_bench.sh" "$bin" || echo "(a target is not met)"
echo "== system calls per upload"
"$here/syscalls.sh" "$bin"
echo "== where a small batch's time goes (needs root, perf and tracefs)"
"$here/fixed_cost.sh" "$bin" || echo "(skipped)"
echo "== described batches as the incoming directory grows"
"$here/flat_bench.sh" "$bin"
echo "== the stand-ins pkunzip and pkzip against unzip and zip"
"$here/standin_bench.sh" "$bin"
