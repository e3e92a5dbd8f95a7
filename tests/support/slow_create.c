// Preloaded into a converter run by the tests: the creation of one of the program's
// temporaries takes a moment after the file appears, so that a signal sent as soon
// as the file is seen arrives between the file's creation and the program's record
// of it, whatever the timing of the machine.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = (mode_t)va_arg(args, int);
        va_end(args);
    }
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    const int fd = real(path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) != 0 && strstr(path, "/.vexo.") != 0) {
        const struct timespec pause = {0, 200 * 1000 * 1000};
        nanosleep(&pause, 0);
    }
    return fd;
}

// The same call under its other name (on 64-bit glibc, one function).
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
