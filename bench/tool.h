/* What the C tools of the benchmarks share: a program name for reports, a
   checked allocation and a clock. */
#ifndef CIFSPLIT_BENCH_TOOL_H
#define CIFSPLIT_BENCH_TOOL_H

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Each tool defines it: the name its reports begin with. */
extern const char *const tool_name;

static inline void *checked(void *p)
{
    if (!p) {
        fprintf(stderr, "%s: out of memory\n", tool_name);
        exit(1);
    }
    return p;
}

/* Seconds on a clock that only goes forward. */
static inline double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

#endif
