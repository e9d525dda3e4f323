/* The I/O floor of one run over many inputs: the least file work that such a
 * run of cifsplit does, with no rules. First every input is checked before
 * anything is written (stat; a regular file opened and closed again), then
 * each is opened in turn, read to its end in 64 KiB chunks and closed. Each
 * "data_" line starts a new numbered file, written under a hidden name through
 * a 64 KiB buffer and renamed once whole, never over another file
 * (renameat2 with RENAME_NOREPLACE). Lines are cut at LF, a CR and trailing
 * blanks before it dropped, blank lines skipped, as floor_small does.
 *
 * Usage: floor_many LIST   (LIST: the input paths, each ended by a NUL, as
 * --files0-from takes them; 1.cif, 2.cif, ... go to the working directory)
 */

#define _GNU_SOURCE /* renameat2 */

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tool.h"

const char *const tool_name = "floor_many";

enum { chunk_size = 64 * 1024, buffer_size = 64 * 1024 };

static int out_fd = -1;
static char out_name[32], hidden_name[48];
static size_t used;
static char buffer[buffer_size];
static long block_number;
static long pid;

static void fail(const char *what, const char *name)
{
    fprintf(stderr, "floor_many: cannot %s '%s': %s\n", what, name, strerror(errno));
    exit(1);
}

static void put_all(const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t put = write(out_fd, p, n);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            fail("write", hidden_name);
        }
        p += put;
        n -= (size_t)put;
    }
}

static void write_line(const char *text, size_t n)
{
    if (out_fd < 0)
        return; /* before the first block of an input */
    if (buffer_size - used < n + 1) {
        put_all(buffer, used);
        used = 0;
    }
    if (n + 1 > buffer_size) {
        put_all(text, n);
    } else {
        memcpy(buffer + used, text, n);
        used += n;
    }
    buffer[used++] = '\n';
}

static void close_output(void)
{
    if (out_fd < 0)
        return;
    put_all(buffer, used);
    used = 0;
    if (close(out_fd) != 0)
        fail("close", hidden_name);
    out_fd = -1;
    if (renameat2(AT_FDCWD, hidden_name, AT_FDCWD, out_name, RENAME_NOREPLACE) != 0)
        fail("rename", hidden_name);
}

static void create_output(long number)
{
    close_output();
    snprintf(out_name, sizeof out_name, "%ld.cif", number);
    snprintf(hidden_name, sizeof hidden_name, ".floor-%ld-%ld", pid, number);
    out_fd = open(hidden_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out_fd < 0)
        fail("create", hidden_name);
    char header[32];
    const int n = snprintf(header, sizeof header, "data_%ld", number);
    write_line(header, (size_t)n);
}

static void handle_line(const char *line, size_t n)
{
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\r'))
        --n;
    if (n == 0)
        return;
    if (n >= 5 && memcmp(line, "data_", 5) == 0)
        create_output(++block_number);
    else
        write_line(line, n);
}

static char *carry;
static size_t carried, carry_capacity;

static void append_carry(const char *p, size_t n)
{
    if (carry_capacity - carried < n) {
        size_t capacity = carry_capacity ? carry_capacity : 256;
        while (capacity - carried < n)
            capacity *= 2;
        carry = checked(realloc(carry, capacity));
        carry_capacity = capacity;
    }
    memcpy(carry + carried, p, n);
    carried += n;
}

static void split_input(const char *path)
{
    static char chunk[chunk_size];
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("open", path);
    int carrying = 0;
    for (;;) {
        const ssize_t got = read(fd, chunk, chunk_size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("read", path);
        }
        if (got == 0)
            break;
        const char *p = chunk;
        const char *end = chunk + got;
        while (p != end) {
            const char *lf = memchr(p, '\n', (size_t)(end - p));
            const char *stop = lf ? lf : end;
            if (carrying || !lf) {
                append_carry(p, (size_t)(stop - p));
                carrying = 1;
                if (lf) {
                    handle_line(carry, carried);
                    carried = 0;
                    carrying = 0;
                }
            } else {
                handle_line(p, (size_t)(stop - p));
            }
            p = lf ? lf + 1 : end;
        }
    }
    if (carrying)
        handle_line(carry, carried);
    carried = 0;
    close(fd);
    close_output(); /* nothing of one input goes on into the next */
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fputs("usage: floor_many LIST\n", stderr);
        return 2;
    }
    FILE *list = fopen(argv[1], "rb");
    if (!list)
        fail("open", argv[1]);
    char *names = NULL;
    size_t size = 0, capacity = 0;
    for (;;) {
        if (capacity - size < chunk_size)
            names = checked(realloc(names, capacity = capacity * 2 + chunk_size));
        const size_t got = fread(names + size, 1, chunk_size, list);
        size += got;
        if (got < chunk_size)
            break;
    }
    fclose(list);
    if (size == 0 || names[size - 1] != '\0') {
        fprintf(stderr, "floor_many: '%s' is no list of NUL-ended names\n", argv[1]);
        return 1;
    }
    pid = (long)getpid();

    /* The check of every input before anything is written. */
    for (const char *name = names; name < names + size; name += strlen(name) + 1) {
        struct stat found;
        if (stat(name, &found) != 0)
            fail("open", name);
        if (S_ISDIR(found.st_mode)) {
            errno = EISDIR;
            fail("read", name);
        }
        if (S_ISREG(found.st_mode)) {
            const int fd = open(name, O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                fail("open", name);
            close(fd);
        }
    }
    for (const char *name = names; name < names + size; name += strlen(name) + 1)
        split_input(name);
    free(names);
    free(carry);
    return 0;
}
