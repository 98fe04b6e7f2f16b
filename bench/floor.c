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
 * With -p as well ("published") the copy is written under a temporary name
 * and renamed to its own without replacing a file (RENAME_NOREPLACE) before
 * the directory's flush, as kelpra publishes a copy: its name never holds a
 * partial file. With -t instead of -p the copy is written as an unnamed file
 * (O_TMPFILE) and linked in under its name (linkat through /proc/self/fd),
 * the other way to the same guarantee, kept to compare the two. With -o
 * after -p or -t the file list's flush runs on a second thread while the copy is
 * written and flushed, and is waited for before the copy gets its name:
 * the same order of what is on the disk, with two flushes at once.
 *
 * With -s ROOM the two starts are the real stand-ins doing their work, as a
 * kelpra run has them do it: PROGRAM is then the directory holding pkunzip
 * and pkzip; in ROOM, `pkunzip -e UPLOAD FILE_ID.DIZ`, then `pkzip -E UPLOAD
 * FILE_ID.DIZ`, then the description deleted. What such a floor costs over
 * the plain one is the stand-ins' own work; what kelpra costs over it is
 * kelpra's own.
 *
 *   floor [-f [-p|-t [-o]]] [-s ROOM] PROGRAM SOURCE_DIR DEST_DIR FILE_LIST
 *
 * Exits 1 with a message at the first failure.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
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

static void start(char** argv) {
  const char* program = argv[0];
  pid_t child;
  int status = posix_spawn(&child, program, NULL, NULL, argv, environ);
  if (status != 0) {
    errno = status;
    fail("start", program);
  }
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("wait for", program);
}

/* How a copy gets its name: created under it, renamed to it, or linked in. */
enum publishing { named, renamed, linked };

/* The file list's flush on its own thread (-o). */
struct listFlush {
  int list;
  pthread_t thread;
  int status;
};

static void* flushList(void* flush) {
  struct listFlush* pending = flush;
  pending->status = fsync(pending->list);
  return NULL;
}

static void copy(int sourceDir, int destDir, const char* name, int flush, enum publishing publish,
                 struct listFlush* pending) {
  int source = openat(sourceDir, name, O_RDONLY | O_CLOEXEC);
  if (source < 0) fail("open", name);
  char temporary[64];
  snprintf(temporary, sizeof temporary, ".floor-%ld", (long)getpid());
  const char* written = publish == renamed ? temporary : name;
  int target = publish == linked
                   ? openat(destDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644)
                   : openat(destDir, written, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (target < 0) fail("create", name);
  for (;;) {
    ssize_t count = copy_file_range(source, NULL, target, NULL, 1 << 30, 0);
    if (count == 0) break;
    if (count < 0 && errno != EINTR) fail("copy", name);
  }
  if (flush && fsync(target) != 0) fail("flush", name);
  if (pending != NULL) {
    pthread_join(pending->thread, NULL);
    if (pending->status != 0) fail("flush the file list for", name);
  }
  if (publish == linked) {
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", target);
    if (linkat(AT_FDCWD, self, destDir, name, AT_SYMLINK_FOLLOW) != 0) fail("link", name);
  }
  close(target);
  close(source);
  if (publish == renamed && renameat2(destDir, temporary, destDir, name, RENAME_NOREPLACE) != 0)
    fail("rename to", name);
  if (flush && fsync(destDir) != 0) fail("flush the directory of", name);
  if (unlinkat(sourceDir, name, 0) != 0) fail("delete", name);
}

/* The two starts for one upload: the empty program twice, or the stand-ins
 * on the upload, in the room (the current directory). */
static void startBoth(const char* program, const char* room, const char* source, const char* name) {
  if (room == NULL) {
    char* argv[] = {(char*)program, NULL};
    start(argv);
    start(argv);
    return;
  }
  char unzip[4096], zip[4096], upload[4096];
  snprintf(unzip, sizeof unzip, "%s/pkunzip", program);
  snprintf(zip, sizeof zip, "%s/pkzip", program);
  snprintf(upload, sizeof upload, "%s/%s", source, name);
  char* unzipArgv[] = {unzip, "-e", upload, "FILE_ID.DIZ", NULL};
  char* zipArgv[] = {zip, "-E", upload, "FILE_ID.DIZ", NULL};
  start(unzipArgv);
  start(zipArgv);
  if (unlink("FILE_ID.DIZ") != 0) fail("delete the description of", name);
}

int main(int argc, char** argv) {
  int flush = argc > 1 && strcmp(argv[1], "-f") == 0;
  enum publishing publish = named;
  if (flush && argc > 2 && strcmp(argv[2], "-p") == 0) publish = renamed;
  if (flush && argc > 2 && strcmp(argv[2], "-t") == 0) publish = linked;
  int options = flush + (publish != named);
  /* Only a copy that gets its name after its flush can wait for the list's. */
  int overlap = publish != named && argc > options + 1 && strcmp(argv[options + 1], "-o") == 0;
  options += overlap;
  const char* standinRoom = NULL;
  if (argc > options + 2 && strcmp(argv[options + 1], "-s") == 0) {
    standinRoom = argv[options + 2];
    options += 2;
  }
  /* With -s the stand-ins are given the upload by an absolute name. */
  if (argc - options != 5 || (standinRoom != NULL && argv[2 + options][0] != '/')) {
    fprintf(stderr,
            "usage: floor [-f [-p|-t [-o]]] [-s ROOM] PROGRAM SOURCE_DIR DEST_DIR FILE_LIST\n"
            "(with -s, SOURCE_DIR absolute)\n");
    return 2;
  }
  argv += options;
  const char* program = argv[1];
  int sourceDir = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sourceDir < 0) fail("open", argv[2]);
  int destDir = open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (destDir < 0) fail("open", argv[3]);
  int list = open(argv[4], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (list < 0) fail("open", argv[4]);
  if (standinRoom != NULL && chdir(standinRoom) != 0) fail("enter", standinRoom);

  /* The names first, as a scan would, so that the deletes do not disturb the
   * directory being read. */
  DIR* dir = fdopendir(dup(sourceDir));
  if (dir == NULL) fail("read", argv[2]);
  size_t count = 0, room = 64;
  char** names = malloc(room * sizeof *names);
  for (struct dirent* entry; (entry = readdir(dir)) != NULL;) {
    if (entry->d_type != DT_REG) continue;
    if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
    names[count++] = strdup(entry->d_name);
  }
  closedir(dir);

  for (size_t i = 0; i < count; ++i) {
    startBoth(program, standinRoom, argv[2], names[i]);
    char line[300];
    int length = snprintf(line, sizeof line, "%-12s\r\n", names[i]);
    if (write(list, line, length) != length) fail("append to", argv[4]);
    struct listFlush pending = {.list = list};
    if (overlap) {
      if (pthread_create(&pending.thread, NULL, flushList, &pending) != 0)
        fail("start", "a thread");
    } else if (flush && fsync(list) != 0) {
      fail("flush", argv[4]);
    }
    copy(sourceDir, destDir, names[i], flush, publish, overlap ? &pending : NULL);
  }
  return 0;
}
