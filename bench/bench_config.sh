# Sourced by the bench scripts: `config` prints the configuration file that
# every benchmark tree uses (board files one level up, status screen labels);
# `described_uploads` makes a directory of small described uploads;
# `bench_tools` compiles bench's own programs.
config() {
  printf 'Bench BBS\r\n\r\n..\\FILES.BBS\r\n..\\FILES\r\n..\\FAILED\r\n..\\BIN\r\n1\r\n'
  printf 'labels\r\n14\r\n24\r\n32\r\n34\r\nO\r\n'
}

# DIR/: COUNT uploads named PREFIX00001.EXT and up, each a two-line
# FILE_ID.DIZ and 2 kB of data; made once (through DIR.tmp) and kept.
described_uploads() { # dir, count, prefix, ext
  [ -d "$1" ] && return
  mkdir -p "$1.tmp" && (
    cd "$1.tmp"
    printf 'Benchmark upload\r\n  second line\r\n' >FILE_ID.DIZ
    head -c 2000 /dev/urandom >DATA.BIN
    zip -q -X ../seed.zip FILE_ID.DIZ DATA.BIN && rm FILE_ID.DIZ DATA.BIN
    i=1
    while [ "$i" -le "$2" ]; do cp -p ../seed.zip "$3$(printf %05d "$i").$4"; i=$((i + 1)); done
  ) && mv "$1.tmp" "$1"
}

# DIR/: bench's own programs, compiled from BENCH_DIR/*.c when missing or
# older than their source: empty (static), floor, interleave, copy_steps.
# A bench's places and tools: work (WORK, else a new directory under
# /var/tmp) and shm (SHM, else a new directory under /dev/shm; SHM empty:
# none), the tools it needs checked, and bench's own programs compiled into
# tools=WORK/tools.
bench_setup() { # bench_dir, name, needed tools...
  setup_dir=$1 setup_name=$2
  shift 2
  work=${WORK:-$(mktemp -d "/var/tmp/kelpra-$setup_name.XXXXXX")}
  if [ -z "${SHM+set}" ] && [ -d /dev/shm ]; then
    shm=$(mktemp -d "/dev/shm/kelpra-$setup_name.XXXXXX")
  else
    shm=${SHM:-}
  fi
  mkdir -p "$work" ${shm:+"$shm"}
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "needs $tool (make deps-bench)" >&2; exit 2; }
  done
  tools="$work/tools"
  bench_tools "$setup_dir" "$tools"
  bench_settle
}

# On ext4 without a journal every create passes over, one by one, the free
# inodes of its group that were freed in the last few minutes (up to six
# while their inode table block is unwritten), and a new directory goes
# where the most inodes are free: just after a large delete, right into
# them. So a bench deletes its trees with `bench_delete`, which notes the
# time, and `bench_setup` first waits until SETTLE seconds (default 360)
# have passed since the last such delete.
bench_stamp=${BENCH_STAMP:-/var/tmp/.kelpra-bench-deleted}
bench_delete() { # paths...
  rm -rf "$@"
  sync
  date +%s >"$bench_stamp"
}

bench_settle() {
  [ -f "$bench_stamp" ] || return 0
  left=$((${SETTLE:-360} - ($(date +%s) - $(cat "$bench_stamp"))))
  [ "$left" -gt 0 ] || return 0
  echo "waiting ${left}s for the last bench's deletes to age (SETTLE=0: no wait)" >&2
  sleep "$left"
}

bench_tools() { # bench_dir, dir
  mkdir -p "$2"
  for program in empty floor interleave copy_steps; do
    [ "$2/$program" -nt "$1/$program.c" ] && continue
    flags=""
    [ "$program" = empty ] && flags=-static
    [ "$program" = floor ] && flags=-pthread
    cc -O2 -Wall -Wextra $flags -o "$2/$program" "$1/$program.c" || return 1
  done
}
