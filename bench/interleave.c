/* Times commands interleaved: round after round, each command once in the
 * order given (A B C A B C ...), every run preceded by its own untimed
 * preparation, so that drift of a shared machine or disk falls on every
 * command alike instead of on one block of runs.
 *
 *   interleave [-r ROUNDS] [-w WARMUP] [-t RAW] [-s SUMMARY] [-a] --
 *              NAME PREPARE COMMAND [NAME PREPARE COMMAND ...]
 *
 * PREPARE is a shell command (sh -c), run untimed before every run of its
 * command; "" for none. COMMAND is split at blanks and started without a
 * shell; it may begin with "-C DIR" (run in DIR) and VAR=VALUE words (added
 * to the environment). Its output goes to /dev/null. A preparation or a run
 * that fails stops everything (exit 1).
 *
 * WARMUP rounds (default 1) run first and are not counted; ROUNDS (default
 * 10) are. With -a every second round runs the commands in reverse order
 * (A B C C B A ...), so that no command always follows the same one.
 *
 * Printed: per round the wall time of each run; per command the median,
 * minimum and maximum wall time and the median processor time (user and
 * system, the command and every process it waited for); per command after
 * the first, the ratio of its median to the first's and the median, minimum
 * and maximum of the ratios taken round by round (the two runs of one
 * round). RAW gets "round NAME seconds cpu_seconds" lines; SUMMARY gets
 * "median NAME seconds" and, for every ordered pair, "ratio A B
 * MEDIANS_RATIO PAIR_MEDIAN PAIR_MIN PAIR_MAX" (A's time over B's).
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

typedef struct {
  const char* name;
  const char* prepare;
  char** argv;        /* the program and its arguments */
  char** environment; /* environ plus the command's VAR=VALUE words */
  const char* directory;
  double* wall;
  double* cpu;
} Command;

static void die(const char* what, const char* detail) {
  fprintf(stderr, "interleave: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
  exit(1);
}

static size_t countOf(char** list) {
  size_t n = 0;
  while (list[n]) ++n;
  return n;
}

static void parse(Command* command, const char* text) {
  char* copy = strdup(text);
  size_t words = 0, room = 8;
  char** word = malloc(room * sizeof *word);
  for (char* token = strtok(copy, " \t"); token; token = strtok(NULL, " \t")) {
    if (words + 1 == room) word = realloc(word, (room *= 2) * sizeof *word);
    word[words++] = token;
  }
  word[words] = NULL;
  size_t at = 0;
  if (at + 1 < words && strcmp(word[at], "-C") == 0) {
    command->directory = word[at + 1];
    at += 2;
  }
  size_t inherited = countOf(environ);
  command->environment = malloc((inherited + words + 1) * sizeof(char*));
  size_t n = 0;
  size_t firstOwn = at;
  while (at < words && strchr(word[at], '=') != NULL && word[at][0] != '=') ++at;
  /* The command's own variables replace inherited ones of the same name. */
  for (size_t i = 0; i < inherited; ++i) {
    size_t nameLength = strcspn(environ[i], "=");
    int replaced = 0;
    for (size_t j = firstOwn; j < at; ++j)
      if (strncmp(environ[i], word[j], nameLength + 1) == 0) replaced = 1;
    if (!replaced) command->environment[n++] = environ[i];
  }
  for (size_t j = firstOwn; j < at; ++j) command->environment[n++] = word[j];
  command->environment[n] = NULL;
  if (at == words) die("no program in", text);
  command->argv = word + at;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static void prepare(const Command* command) {
  if (command->prepare[0] == '\0') return;
  char* argv[] = {"sh", "-c", (char*)command->prepare, NULL};
  pid_t child;
  int status;
  if (posix_spawn(&child, "/bin/sh", NULL, NULL, argv, environ) != 0) die("cannot start sh", NULL);
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    die("preparation failed", command->prepare);
}

/* One timed run: the wall time from the start to the reaped exit, and the
 * processor time of the command and of every process it waited for. */
static void run(const Command* command, double* wall, double* cpu) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (command->directory) posix_spawn_file_actions_addchdir_np(&actions, command->directory);
  pid_t child;
  struct rusage usage;
  int status;
  double start = now();
  int failed = posix_spawnp(&child, command->argv[0], &actions, NULL, command->argv,
                            command->environment);
  if (failed != 0) die("cannot start", command->argv[0]);
  if (wait4(child, &status, 0, &usage) != child) die("lost", command->argv[0]);
  *wall = now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("command failed", command->name);
  *cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

static int ascending(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(const double* values, size_t n) {
  double* sorted = malloc(n * sizeof *sorted);
  memcpy(sorted, values, n * sizeof *sorted);
  qsort(sorted, n, sizeof *sorted, ascending);
  double m = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  free(sorted);
  return m;
}

static void extremes(const double* values, size_t n, double* low, double* high) {
  *low = *high = values[0];
  for (size_t i = 1; i < n; ++i) {
    if (values[i] < *low) *low = values[i];
    if (values[i] > *high) *high = values[i];
  }
}

int main(int argc, char** argv) {
  size_t rounds = 10, warmup = 1;
  int alternate = 0;
  const char *rawPath = NULL, *summaryPath = NULL;
  int option;
  while ((option = getopt(argc, argv, "+r:w:t:s:a")) != -1) {
    switch (option) {
      case 'r': rounds = strtoul(optarg, NULL, 10); break;
      case 'w': warmup = strtoul(optarg, NULL, 10); break;
      case 't': rawPath = optarg; break;
      case 's': summaryPath = optarg; break;
      case 'a': alternate = 1; break;
      default: return 2;
    }
  }
  int left = argc - optind;
  if (rounds == 0 || left == 0 || left % 3 != 0) {
    fprintf(stderr, "usage: interleave [-r ROUNDS] [-w WARMUP] [-t RAW] [-s SUMMARY] [-a] -- "
                    "NAME PREPARE COMMAND ...\n");
    return 2;
  }
  size_t n = left / 3;
  Command* commands = calloc(n, sizeof *commands);
  for (size_t i = 0; i < n; ++i) {
    commands[i].name = argv[optind + 3 * i];
    commands[i].prepare = argv[optind + 3 * i + 1];
    parse(&commands[i], argv[optind + 3 * i + 2]);
    commands[i].wall = calloc(rounds, sizeof(double));
    commands[i].cpu = calloc(rounds, sizeof(double));
  }
  FILE* raw = rawPath ? fopen(rawPath, "w") : NULL;
  if (rawPath && !raw) die("cannot write", rawPath);

  printf("round");
  for (size_t i = 0; i < n; ++i) printf("\t%s", commands[i].name);
  printf("\t(wall s)\n");
  for (size_t r = 0; r < warmup + rounds; ++r) {
    int reversed = alternate && r % 2 == 1;
    double wall[n], cpu[n];
    for (size_t k = 0; k < n; ++k) {
      size_t i = reversed ? n - 1 - k : k;
      prepare(&commands[i]);
      run(&commands[i], &wall[i], &cpu[i]);
    }
    if (r < warmup) {
      printf("warm-up");
    } else {
      printf("%zu", r - warmup + 1);
      for (size_t i = 0; i < n; ++i) {
        commands[i].wall[r - warmup] = wall[i];
        commands[i].cpu[r - warmup] = cpu[i];
        if (raw) fprintf(raw, "%zu %s %.6f %.6f\n", r - warmup + 1, commands[i].name, wall[i], cpu[i]);
      }
    }
    for (size_t i = 0; i < n; ++i) printf("\t%.4f", wall[i]);
    printf("\n");
    fflush(stdout);
  }
  if (raw) fclose(raw);

  FILE* summary = summaryPath ? fopen(summaryPath, "w") : NULL;
  if (summaryPath && !summary) die("cannot write", summaryPath);
  printf("\n%-14s %10s %10s %10s %10s\n", "command", "median s", "min s", "max s", "cpu s");
  for (size_t i = 0; i < n; ++i) {
    double low, high;
    extremes(commands[i].wall, rounds, &low, &high);
    double m = median(commands[i].wall, rounds);
    printf("%-14s %10.4f %10.4f %10.4f %10.4f\n", commands[i].name, m, low, high,
           median(commands[i].cpu, rounds));
    if (summary) fprintf(summary, "median %s %.6f\n", commands[i].name, m);
  }
  double ratios[rounds];
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = 0; b < n; ++b) {
      if (a == b) continue;
      for (size_t r = 0; r < rounds; ++r) ratios[r] = commands[a].wall[r] / commands[b].wall[r];
      double low, high;
      extremes(ratios, rounds, &low, &high);
      double ofMedians = median(commands[a].wall, rounds) / median(commands[b].wall, rounds);
      double pairMedian = median(ratios, rounds);
      if (summary)
        fprintf(summary, "ratio %s %s %.4f %.4f %.4f %.4f\n", commands[a].name, commands[b].name,
                ofMedians, pairMedian, low, high);
      if (b == 0 && a != 0) {
        if (a == 1) printf("\n%-22s %8s %12s %8s %8s\n", "ratio", "medians", "pair median", "min", "max");
        char label[64];
        snprintf(label, sizeof label, "%s/%s", commands[a].name, commands[0].name);
        printf("%-22s %8.3f %12.3f %8.3f %8.3f\n", label, ofMedians, pairMedian, low, high);
      }
    }
  }
  if (summary) fclose(summary);
  return 0;
}
