/* Times whole runs of short-lived commands: fork, exec, wait, each run in a
 * fresh empty folder, with commands taken in alternating batches so that a
 * drift of the machine touches all of them alike.
 *
 * Usage: spawn [OPTION...] -- [--label L] [--stdin FILE] PROGRAM [ARG...]
 *                        [-- [--label L] [--stdin FILE] PROGRAM [ARG...] ...]
 *   --runs N        timed runs of each command (default 1000)
 *   --batch B       runs of one command before the next takes over (default 200)
 *   --warmup W      untimed runs of each command first (default 5)
 *   --dir TEMPLATE  the folders, made by mkdtemp (default spawn.XXXXXX)
 *   --stdin FILE    standard input of every command that names none of its own
 *   --each LIST     run i of a command puts line i (mod the count) of LIST in
 *                   place of each "{}" in its arguments and its --stdin path
 *   --empty         also time an empty loop: the same folders, no process
 *   --tsv           print "label median p25 p75 mean loop runs" rows, in ms
 * A relative PROGRAM or --stdin path is taken from spawn's own folder; the
 * arguments are the command's, run from its fresh folder. Its standard output goes to
 * /dev/null. Each run's time is CLOCK_MONOTONIC from before fork() to after
 * waitpid(); "loop" is the whole batch per run, folder making included and its
 * removal left out, so that an empty loop's is the harness's own cost.
 */

#define _XOPEN_SOURCE 700 /* POSIX 2008 with realpath */

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "tool.h"

const char *const tool_name = "spawn";

struct command {
    const char *label;
    const char *stdin_path; /* may hold "{}" */
    char **argv;            /* may hold "{}"; NULL for the empty loop */
    int argc;
    char *resolved;         /* argv[0] made absolute, if it was relative */
    double *times;          /* seconds, one per timed run */
    double loop;            /* seconds of whole batches */
    long done;              /* runs so far, warm-up included: picks the item */
};

static const char *dir_template = "spawn.XXXXXX";
static char **items;
static long item_count;
static int devnull = -1;
static double removal; /* seconds spent removing folders, left out of the loops */

static void die(const char *what, const char *name)
{
    fprintf(stderr, "spawn: %s '%s': %s\n", what, name, strerror(errno));
    exit(1);
}

static void usage(void)
{
    fputs("usage: spawn [--runs N] [--batch B] [--warmup W] [--dir TEMPLATE] [--stdin FILE]\n"
          "             [--each LIST] [--empty] [--tsv]\n"
          "             -- [--label L] [--stdin FILE] PROGRAM [ARG...] [-- ...]\n",
          stderr);
    exit(2);
}

/* text with each "{}" replaced by item; a fresh string. */
static char *fill(const char *text, const char *item)
{
    size_t n = 0;
    for (const char *p = text; *p; ++p, ++n)
        if (p[0] == '{' && p[1] == '}')
            n += strlen(item), ++p;
    char *out = checked(malloc(n + 1));
    char *o = out;
    for (const char *p = text; *p; ++p) {
        if (p[0] == '{' && p[1] == '}') {
            o = stpcpy(o, item);
            ++p;
        } else {
            *o++ = *p;
        }
    }
    *o = '\0';
    return out;
}

static void read_items(const char *path)
{
    FILE *f = fopen(path, "r");
    if (!f)
        die("cannot open", path);
    char *line = NULL;
    size_t capacity = 0;
    ssize_t n;
    while ((n = getline(&line, &capacity, f)) >= 0) {
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = '\0';
        if (n == 0)
            continue;
        items = checked(realloc(items, (size_t)(item_count + 1) * sizeof *items));
        items[item_count++] = checked(strdup(line));
    }
    free(line);
    fclose(f);
    if (item_count == 0) {
        fprintf(stderr, "spawn: no items in '%s'\n", path);
        exit(1);
    }
}

/* Removes the run's files, then the folder; the commands make no subfolders. */
static void remove_folder(const char *dir)
{
    DIR *d = opendir(dir);
    if (!d)
        die("cannot open folder", dir);
    const int dfd = dirfd(d);
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        if (unlinkat(dfd, e->d_name, 0) != 0)
            die("cannot remove", e->d_name);
    }
    closedir(d);
    if (rmdir(dir) != 0)
        die("cannot remove folder", dir);
}

/* One run; returns its time in seconds (0 for the empty loop). */
static double run_once(struct command *c)
{
    const char *item = item_count ? items[c->done % item_count] : "";
    ++c->done;
    char *dir = checked(strdup(dir_template));
    if (!mkdtemp(dir))
        die("cannot make folder from", dir_template);
    if (!c->argv) {
        const double start = now();
        remove_folder(dir);
        removal += now() - start;
        free(dir);
        return 0.0;
    }

    /* Opened for each run: forked children would share one file offset. */
    int in = devnull;
    char *stdin_path = NULL;
    if (c->stdin_path) {
        stdin_path = fill(c->stdin_path, item);
        in = open(stdin_path, O_RDONLY | O_CLOEXEC);
        if (in < 0)
            die("cannot open", stdin_path);
    }
    char **argv = checked(calloc((size_t)c->argc + 1, sizeof *argv));
    for (int i = 0; i < c->argc; ++i)
        argv[i] = fill(c->argv[i], item);

    const double start = now();
    const pid_t pid = fork();
    if (pid < 0)
        die("cannot fork for", argv[0]);
    if (pid == 0) {
        if (chdir(dir) != 0 || dup2(in, 0) < 0 || dup2(devnull, 1) < 0)
            _exit(126);
        execvp(argv[0], argv);
        fprintf(stderr, "spawn: cannot run '%s': %s\n", argv[0], strerror(errno));
        _exit(127);
    }
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            die("cannot wait for", argv[0]);
    const double elapsed = now() - start;

    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "spawn: '%s' failed (%s %d) in %s, which is kept\n", argv[0],
                WIFEXITED(status) ? "exit status" : "signal",
                WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), dir);
        exit(1);
    }
    if (in != devnull)
        close(in);
    const double removal_start = now();
    remove_folder(dir);
    removal += now() - removal_start;
    for (int i = 0; i < c->argc; ++i)
        free(argv[i]);
    free(argv);
    free(stdin_path);
    free(dir);
    return elapsed;
}

static int by_value(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* The q-quantile of sorted values, interpolated between neighbours. */
static double quantile(const double *sorted, long n, double q)
{
    const double at = q * (double)(n - 1);
    const long i = (long)at;
    if (i + 1 >= n)
        return sorted[n - 1];
    return sorted[i] + (at - (double)i) * (sorted[i + 1] - sorted[i]);
}

static long number(const char *text, const char *option, long least)
{
    char *end;
    errno = 0;
    const long n = strtol(text, &end, 10);
    if (errno || end == text || *end || n < least) {
        fprintf(stderr, "spawn: %s needs a whole number of at least %ld, not '%s'\n", option, least, text);
        exit(2);
    }
    return n;
}

static const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int main(int argc, char **argv)
{
    long runs = 1000, batch = 200, warmup = 5;
    const char *common_stdin = NULL;
    int with_empty = 0, tsv = 0;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        const char *o = argv[i];
        const int has_value = i + 1 < argc;
        if (strcmp(o, "--empty") == 0)
            with_empty = 1;
        else if (strcmp(o, "--tsv") == 0)
            tsv = 1;
        else if (!has_value)
            usage();
        else if (strcmp(o, "--runs") == 0)
            runs = number(argv[++i], o, 1);
        else if (strcmp(o, "--batch") == 0)
            batch = number(argv[++i], o, 1);
        else if (strcmp(o, "--warmup") == 0)
            warmup = number(argv[++i], o, 0);
        else if (strcmp(o, "--dir") == 0)
            dir_template = argv[++i];
        else if (strcmp(o, "--stdin") == 0)
            common_stdin = argv[++i];
        else if (strcmp(o, "--each") == 0)
            read_items(argv[++i]);
        else
            usage();
    }
    const size_t template_length = strlen(dir_template);
    if (template_length < 6 || strcmp(dir_template + template_length - 6, "XXXXXX") != 0) {
        fprintf(stderr, "spawn: --dir '%s' must end in XXXXXX\n", dir_template);
        return 2;
    }

    struct command *commands = NULL;
    int count = 0;
    if (with_empty) {
        commands = checked(calloc(1, sizeof *commands));
        commands[count++].label = "empty loop";
    }
    while (i < argc) { /* at a "--" */
        ++i;
        struct command c = {0};
        c.stdin_path = common_stdin;
        while (i + 1 < argc && (strcmp(argv[i], "--label") == 0 || strcmp(argv[i], "--stdin") == 0)) {
            if (argv[i][2] == 'l')
                c.label = argv[i + 1];
            else
                c.stdin_path = argv[i + 1];
            i += 2;
        }
        if (i >= argc || strcmp(argv[i], "--") == 0)
            usage();
        c.argv = argv + i;
        while (i < argc && strcmp(argv[i], "--") != 0)
            ++i, ++c.argc;
        if (!c.label)
            c.label = base_name(c.argv[0]);
        /* The child runs in its own folder: a relative program path must not move with it. */
        if (strchr(c.argv[0], '/') && c.argv[0][0] != '/') {
            char *absolute = realpath(c.argv[0], NULL);
            if (!absolute)
                die("cannot find", c.argv[0]);
            c.argv[0] = c.resolved = absolute;
        }
        commands = checked(realloc(commands, (size_t)(count + 1) * sizeof *commands));
        commands[count++] = c;
    }
    if (count == with_empty)
        usage();
    for (int k = 0; k < count; ++k)
        commands[k].times = checked(calloc((size_t)runs, sizeof(double)));

    devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull < 0)
        die("cannot open", "/dev/null");

    for (int k = 0; k < count; ++k)
        for (long w = 0; w < warmup; ++w)
            run_once(&commands[k]);
    /* Batches in turn; the order rotates each round, so none always comes first. */
    long timed = 0;
    for (long round = 0; timed < runs; ++round) {
        const long size = runs - timed < batch ? runs - timed : batch;
        for (int j = 0; j < count; ++j) {
            struct command *c = &commands[(j + round) % count];
            const double start = now();
            const double removal_before = removal;
            for (long r = 0; r < size; ++r)
                c->times[timed + r] = run_once(c);
            c->loop += now() - start - (removal - removal_before);
        }
        timed += size;
    }

    if (!tsv)
        printf("spawn: %ld runs of each command in alternating batches of %ld, %ld warm-up\n", runs, batch,
               warmup);
    double *medians = checked(calloc((size_t)count, sizeof(double)));
    for (int k = 0; k < count; ++k) {
        struct command *c = &commands[k];
        qsort(c->times, (size_t)runs, sizeof(double), by_value);
        const double median = quantile(c->times, runs, 0.5) * 1e3;
        const double p25 = quantile(c->times, runs, 0.25) * 1e3;
        const double p75 = quantile(c->times, runs, 0.75) * 1e3;
        double sum = 0.0;
        for (long r = 0; r < runs; ++r)
            sum += c->times[r];
        const double mean = sum / (double)runs * 1e3;
        const double loop = c->loop / (double)runs * 1e3;
        medians[k] = median;
        if (tsv)
            printf("%s\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%ld\n", c->label, median, p25, p75, mean, loop, runs);
        else if (c->argv)
            printf("  %-14s median %8.3f ms  p25 %8.3f  p75 %8.3f  mean %8.3f  loop %8.3f ms/run\n", c->label,
                   median, p25, p75, mean, loop);
        else
            printf("  %-14s %58s loop %8.3f ms/run\n", c->label, "", loop);
    }
    /* The first command against each other one. */
    const int first = with_empty;
    for (int k = first + 1; k < count && !tsv; ++k)
        printf("  ratio of medians %s/%s %.2f\n", commands[first].label, commands[k].label,
               medians[first] / medians[k]);
    for (int k = 0; k < count; ++k) {
        free(commands[k].times);
        free(commands[k].resolved);
    }
    free(commands);
    free(medians);
    for (long k = 0; k < item_count; ++k)
        free(items[k]);
    free(items);
    return 0;
}
