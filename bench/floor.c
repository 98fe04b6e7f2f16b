/* The floor of a batch: per upload, only what any program doing kelpra's
 * job cannot do without. For each regular file of SOURCE_DIR, in the
 * directory's order:
 *   - two starts of PROGRAM with posix_spawn, each waited for (kelpra starts
 *     PKUNZIP and then PKZIP);
 *   - one line appended to FILE_LIST (the entry);
 *   - the bytes copied in the kernel (copy_file_range) into a new file of the
 *     same name in DEST_DIR;
 *   - the source deleted.
 * With -f ("floor + flush") it also makes the flushes kelpra makes per
 * described upload, in kelpra's order: fsync of the file list after the
 * line, fsync of the copy, fsync of the copy's directory, then the delete.
 *
 *   floor [-f] PROGRAM SOURCE_DIR DEST_DIR FILE_LIST
 *
 * Exits 1 with a message at the first failure.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static void fail(const char* what, const char* name) {
  fprintf(stderr, "floor: %s %s: %s\n", what, name, strerror(errno));
  exit(1);
}

static void start(const char* program) {
  char* argv[] = {(char*)program, NULL};
  pid_t child;
  int status = posix_spawn(&child, program, NULL, NULL, argv, environ);
  if (status != 0) {
    errno = status;
    fail("start", program);
  }
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("wait for", program);
}

static void copy(int sourceDir, int destDir, const char* name, int flush) {
  int source = openat(sourceDir, name, O_RDONLY | O_CLOEXEC);
  if (source < 0) fail("open", name);
  int target = openat(destDir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (target < 0) fail("create", name);
  for (;;) {
    ssize_t count = copy_file_range(source, NULL, target, NULL, 1 << 30, 0);
    if (count == 0) break;
    if (count < 0 && errno != EINTR) fail("copy", name);
  }
  if (flush && fsync(target) != 0) fail("flush", name);
  close(target);
  close(source);
  if (flush && fsync(destDir) != 0) fail("flush the directory of", name);
  if (unlinkat(sourceDir, name, 0) != 0) fail("delete", name);
}

int main(int argc, char** argv) {
  int flush = argc > 1 && strcmp(argv[1], "-f") == 0;
  if (argc - flush != 5) {
    fprintf(stderr, "usage: floor [-f] PROGRAM SOURCE_DIR DEST_DIR FILE_LIST\n");
    return 2;
  }
  const char* program = argv[1 + flush];
  int sourceDir = open(argv[2 + flush], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sourceDir < 0) fail("open", argv[2 + flush]);
  int destDir = open(argv[3 + flush], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (destDir < 0) fail("open", argv[3 + flush]);
  int list = open(argv[4 + flush], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (list < 0) fail("open", argv[4 + flush]);

  /* The names first, as a scan would, so that the deletes do not disturb the
   * directory being read. */
  DIR* dir = fdopendir(dup(sourceDir));
  if (dir == NULL) fail("read", argv[2 + flush]);
  size_t count = 0, room = 64;
  char** names = malloc(room * sizeof *names);
  for (struct dirent* entry; (entry = readdir(dir)) != NULL;) {
    if (entry->d_type != DT_REG) continue;
    if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
    names[count++] = strdup(entry->d_name);
  }
  closedir(dir);

  for (size_t i = 0; i < count; ++i) {
    start(program);
    start(program);
    char line[300];
    int length = snprintf(line, sizeof line, "%-12s\r\n", names[i]);
    if (write(list, line, length) != length) fail("append to", argv[4 + flush]);
    if (flush && fsync(list) != 0) fail("flush", argv[4 + flush]);
    copy(sourceDir, destDir, names[i], flush);
  }
  return 0;
}
