// Stands in for the C library's gettimeofday in this test program (the
// program's own definition comes first in the dynamic linker's lookup, also
// for the toolkit's libraries) and adds the step set by the test.
#define _GNU_SOURCE
#include "wallclock.h"

#include <dlfcn.h>
#include <stdatomic.h>
#include <stddef.h>
#include <sys/time.h>

static _Atomic long long stepSeconds = 0;

void wallclockStep(long long seconds)
{
    atomic_fetch_add(&stepSeconds, seconds);
}

void wallclockReset(void)
{
    atomic_store(&stepSeconds, 0);
}

int gettimeofday(struct timeval* restrict tv, void* restrict tz)
{
    typedef int (*Real)(struct timeval* restrict, void* restrict);
    static Real real = NULL;
    if (!real)
        real = (Real)dlsym(RTLD_NEXT, "gettimeofday");
    const int rc = real(tv, tz);
    if (rc == 0)
        tv->tv_sec += (time_t)atomic_load(&stepSeconds);
    return rc;
}
