#!/bin/sh
# Times the archive scan of a crowded upload directory and the move of a large
# archive, through the same code paths as the unit tests.
#
#   bench/scan_move_bench.sh [BUILD_DIR or its bin directory]
#
# KELPRA_BENCH_UPLOADS (default 10000, at most 32767) files are scanned; an
# archive of KELPRA_BENCH_MIB MiB (default 256) is moved. The scan must stay
# well under a second; the move should run at the speed of the disk.
set -eu
build=${1:-build}
tests="$build/tests/upload_tests"
[ -x "$tests" ] || tests="$build/../tests/upload_tests"
if [ ! -x "$tests" ]; then
  echo "no $tests: build the upload_tests target first" >&2
  exit 2
fi
export KELPRA_BENCH_UPLOADS="${KELPRA_BENCH_UPLOADS:-10000}"
export KELPRA_BENCH_MIB="${KELPRA_BENCH_MIB:-256}"
exec "$tests" --gtest_filter='ScanArchives.ManyUploadsWellUnderASecond:MoveArchive.LargeArchiveArrivesWhole'
