/* The limit of any program that must make cifsplit's output files: it reads the
 * input once (64 KiB chunks, thrown away), then makes each of a real run's
 * output files again, in number order, with one open, one write and one close.
 *
 * Usage: replay KEPT_FOLDER INPUT.cif
 * KEPT_FOLDER holds the files of a real run (1.cif, 2.cif, ...); the new ones go
 * to the working directory. Printed: the files, the bytes and the time of the
 * read and the remaking alone, in seconds; the reading of the kept files is left
 * out of it, and so are the process's start and exit.
 */

#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "tool.h"

const char *const tool_name = "replay";

enum { chunk_size = 64 * 1024 };

static void fail(const char *what, const char *name)
{
    fprintf(stderr, "replay: cannot %s '%s': %s\n", what, name, strerror(errno));
    exit(1);
}

static int by_number(const void *a, const void *b)
{
    const long x = *(const long *)a, y = *(const long *)b;
    return (x > y) - (x < y);
}

/* The numbers of the kept "N.cif" files, in order; anything else is an error. */
static long *kept_numbers(const char *folder, size_t *count)
{
    DIR *d = opendir(folder);
    if (!d)
        fail("open folder", folder);
    long *numbers = NULL;
    size_t n = 0;
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        char *end;
        const long number = strtol(e->d_name, &end, 10);
        if (end == e->d_name || strcmp(end, ".cif") != 0) {
            fprintf(stderr, "replay: '%s/%s' is not a numbered output file\n", folder, e->d_name);
            exit(1);
        }
        numbers = checked(realloc(numbers, (n + 1) * sizeof *numbers));
        numbers[n++] = number;
    }
    closedir(d);
    qsort(numbers, n, sizeof *numbers, by_number);
    *count = n;
    return numbers;
}

static void read_whole(int fd, char *to, size_t n, const char *name)
{
    while (n > 0) {
        const ssize_t got = read(fd, to, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            fail("read", name);
        to += got;
        n -= (size_t)got;
    }
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fputs("usage: replay KEPT_FOLDER INPUT.cif\n", stderr);
        return 2;
    }
    const char *folder = argv[1];
    size_t count;
    long *numbers = kept_numbers(folder, &count);

    double timed = 0.0;
    double start = now();
    const int in = open(argv[2], O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail("open", argv[2]);
    static char chunk[chunk_size];
    for (;;) {
        const ssize_t got = read(in, chunk, chunk_size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail("read", argv[2]);
        if (got == 0)
            break;
    }
    close(in);
    timed += now() - start;

    char *content = NULL;
    size_t capacity = 0, bytes = 0;
    char source[4096], name[32];
    for (size_t i = 0; i < count; ++i) {
        snprintf(name, sizeof name, "%ld.cif", numbers[i]);
        snprintf(source, sizeof source, "%s/%s", folder, name);
        const int src = open(source, O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (src < 0 || fstat(src, &st) != 0)
            fail("open", source);
        const size_t size = (size_t)st.st_size;
        if (size > capacity) {
            capacity = size;
            content = checked(realloc(content, capacity));
        }
        read_whole(src, content, size, source);
        close(src);

        start = now();
        const int out = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0)
            fail("create", name);
        const char *p = content;
        size_t left = size;
        while (left > 0) { /* one write, unless the kernel takes less */
            const ssize_t put = write(out, p, left);
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                fail("write", name);
            p += put;
            left -= (size_t)put;
        }
        if (close(out) != 0)
            fail("close", name);
        timed += now() - start;
        bytes += size;
    }
    printf("replay: %zu files, %zu bytes, timed %.6f s\n", count, bytes, timed);
    free(content);
    free(numbers);
    return 0;
}
