/* The I/O floor in C, for the cost of one process on a small file: the same
 * reading and writing as floor.cpp with no C++ runtime to load. It reads in
 * 64 KiB chunks, strips a CR before the LF and trailing blanks, skips blank
 * lines, starts a new numbered file at each "data_" line and writes every
 * other line, whole, through a 64 KiB buffer.
 *
 * Usage: floor_small [--rename] INPUT.cif   (1.cif, 2.cif, ... go to the
 * working directory). With --rename each file is written under a hidden name
 * and renamed, never over another, once whole, as cifsplit writes its files.
 */

#define _GNU_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { chunk_size = 64 * 1024, buffer_size = 64 * 1024 };

static int out_fd = -1;
static char out_name[32];
static char hidden_name[48];
static int renames;
static size_t used;
static char buffer[buffer_size];
static long block_number;

static void fail(const char *what, const char *name)
{
    fprintf(stderr, "floor_small: cannot %s '%s': %s\n", what, name, strerror(errno));
    exit(1);
}

static void put_all(const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t put = write(out_fd, p, n);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            fail("write", out_name);
        }
        p += put;
        n -= (size_t)put;
    }
}

static void flush(void)
{
    put_all(buffer, used);
    used = 0;
}

static void write_line(const char *text, size_t n)
{
    if (out_fd < 0)
        return; /* before the first block */
    if (buffer_size - used < n + 1)
        flush();
    if (n + 1 > buffer_size) {
        put_all(text, n); /* longer than the buffer: straight out */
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
    flush();
    if (close(out_fd) != 0)
        fail("close", out_name);
    out_fd = -1;
    if (renames && renameat2(AT_FDCWD, hidden_name, AT_FDCWD, out_name, RENAME_NOREPLACE) != 0)
        fail("rename", out_name);
}

static void create_output(long number)
{
    close_output();
    snprintf(out_name, sizeof out_name, "%ld.cif", number);
    if (renames)
        snprintf(hidden_name, sizeof hidden_name, ".floor-%ld", number);
    out_fd = open(renames ? hidden_name : out_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out_fd < 0)
        fail("create", out_name);
    char header[32];
    /* "data_" and the number right-aligned in 7 columns: 12 characters. */
    const int n = snprintf(header, sizeof header, "data_%7ld", number);
    write_line(header, (size_t)n);
}

/* One line without its LF. */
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

/* A line that spans chunks is gathered here; it grows for long lines. */
static char *carry;
static size_t carried, carry_capacity;

static void append_carry(const char *p, size_t n)
{
    if (carry_capacity - carried < n) {
        size_t capacity = carry_capacity ? carry_capacity : 256;
        while (capacity - carried < n)
            capacity *= 2;
        char *grown = realloc(carry, capacity);
        if (!grown) {
            fputs("floor_small: out of memory\n", stderr);
            exit(1);
        }
        carry = grown;
        carry_capacity = capacity;
    }
    memcpy(carry + carried, p, n);
    carried += n;
}

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "--rename") == 0) {
        renames = 1;
        argv[1] = argv[2];
    } else if (argc != 2) {
        fputs("usage: floor_small [--rename] INPUT.cif\n", stderr);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("open", argv[1]);

    static char chunk[chunk_size];
    int carrying = 0;
    for (;;) {
        const ssize_t got = read(fd, chunk, chunk_size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("read", argv[1]);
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
    close(fd);
    close_output();
    free(carry);
    return 0;
}
