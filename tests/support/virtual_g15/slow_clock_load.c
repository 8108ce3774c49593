// Preloaded into the sandboxed g15daemon when QVO_VG15_CLOCK_DELAY_MS is set: holds back the
// loading of the clock plugin, so that the daemon's port is open and a client connected before
// the clock screen registers, as happens on a loaded machine.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef void *(*OpenLibrary)(const char *file, int mode);

static void wait_milliseconds(long milliseconds)
{
    struct timespec left = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0) {
    }
}

void *dlopen(const char *file, int mode)
{
    static OpenLibrary real_dlopen;
    if (!real_dlopen) {
        void *next = dlsym(RTLD_NEXT, "dlopen");
        memcpy(&real_dlopen, &next, sizeof real_dlopen);  // ISO C has no object-to-function cast
    }
    const char *delay = getenv("QVO_VG15_CLOCK_DELAY_MS");
    if (file && delay && strstr(file, "clock"))
        wait_milliseconds(strtol(delay, NULL, 10));
    return real_dlopen(file, mode);
}
