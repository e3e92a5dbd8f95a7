// Preloaded into a converter run by the tests: every fsync waits a moment before it
// is made, so that an output renamed without waiting for its fsync shows up in a
// trace as renamed before the fsync returned, whatever the timing of the machine.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <time.h>

int fsync(int fd) {
    static int (*real)(int);
    if (real == 0) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    const struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, 0);
    return real(fd);
}
