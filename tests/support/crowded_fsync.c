// Preloaded into a converter run by the tests: a file system that finds itself full
// only when an output is synced, and only while other outputs of the program are
// being written beside it (an fsync of one of the program's temporaries fails with
// ENOSPC while another temporary exists in its folder). One file after another, every
// fsync succeeds.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char kPrefix[] = ".vexo.";

static int OthersBeside(const char* folder, const char* self) {
    DIR* dir = opendir(folder);
    if (dir == 0) return 0;
    int others = 0;
    const struct dirent* entry;
    while ((entry = readdir(dir)) != 0) {
        if (strncmp(entry->d_name, kPrefix, sizeof kPrefix - 1) == 0 && strcmp(entry->d_name, self) != 0) ++others;
    }
    closedir(dir);
    return others;
}

int fsync(int fd) {
    static int (*real)(int);
    if (real == 0) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        char* slash = strrchr(path, '/');
        if (slash != 0 && strncmp(slash + 1, kPrefix, sizeof kPrefix - 1) == 0) {
            *slash = '\0';
            if (OthersBeside(path[0] != '\0' ? path : "/", slash + 1) > 0) {
                errno = ENOSPC;
                return -1;
            }
        }
    }
    return real(fd);
}
