/* A durable move of one file, the bytes copied in the kernel in steps, to
 * choose the step and the flush by measurement:
 *
 *   copy_steps STEP_MIB MODE SOURCE DEST
 *
 * copies SOURCE into the new file DEST with copy_file_range, at most
 * STEP_MIB MiB per call (0: as much as one call takes), doing after each
 * step as MODE says:
 *   none    nothing;
 *   write   sync_file_range(SYNC_FILE_RANGE_WRITE) of the step: the disk is
 *           given it at once, nobody waits;
 *   behind  the same, and a wait for the step before it (WAIT_BEFORE |
 *           WRITE | WAIT_AFTER of the previous step), so that at most two
 *           steps are in flight;
 *   wait    the step written and waited for before the next one;
 * then flushes DEST (fsync) and its directory, and deletes SOURCE: the whole
 * move a run makes. Exits 1 with a message at the first failure.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void fail(const char* what, const char* name) {
  fprintf(stderr, "copy_steps: %s %s: %s\n", what, name, strerror(errno));
  exit(1);
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: copy_steps STEP_MIB none|write|behind|wait SOURCE DEST\n");
    return 2;
  }
  const long mib = strtol(argv[1], NULL, 10);
  const size_t step = mib > 0 ? (size_t)mib << 20 : (size_t)1 << 30;
  const char* mode = argv[2];
  const int behind = strcmp(mode, "behind") == 0;
  const int wait = strcmp(mode, "wait") == 0;
  const int start = behind || wait || strcmp(mode, "write") == 0;
  if (!start && strcmp(mode, "none") != 0) {
    fprintf(stderr, "copy_steps: unknown mode %s\n", mode);
    return 2;
  }
  int source = open(argv[3], O_RDONLY | O_CLOEXEC);
  if (source < 0) fail("open", argv[3]);
  int target = open(argv[4], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (target < 0) fail("create", argv[4]);
  off_t at = 0, previous = -1;
  size_t previousCount = 0;
  for (;;) {
    ssize_t count = copy_file_range(source, NULL, target, NULL, step, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) fail("copy", argv[3]);
    if (count == 0) break;
    if (start) {
      unsigned flags = SYNC_FILE_RANGE_WRITE | (wait ? SYNC_FILE_RANGE_WAIT_AFTER : 0);
      if (sync_file_range(target, at, count, flags) != 0) fail("write", argv[4]);
    }
    if (behind && previous >= 0 &&
        sync_file_range(target, previous, previousCount,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER) != 0)
      fail("wait for", argv[4]);
    previous = at;
    previousCount = count;
    at += count;
  }
  if (fsync(target) != 0) fail("flush", argv[4]);
  close(target);
  close(source);
  char* copy = strdup(argv[4]);
  int directory = open(dirname(copy), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 || fsync(directory) != 0) fail("flush the directory of", argv[4]);
  if (unlink(argv[3]) != 0) fail("delete", argv[3]);
  return 0;
}
