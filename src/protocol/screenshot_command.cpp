#include "protocol/screenshot_command.h"

#include <ctype.h>
#include <dirent.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include "base/state.h"
#include "base/system_calls.h"
#include "base/text.h"
#include "supervision/child_processes.h"

extern char** environ;

namespace {
// Where the walk stops when the limit is unbounded or huge.
constexpr long kMostDescriptors = 65536;
}  // namespace

// The command gets the image path as its argument zero and none of the
// game's descriptors beyond the standard three; posix_spawn starts it
// without copying the game's page tables.
void startScreenshotCommand(const char* image) {
    if (!sv.qv_sv_SsCmd[0] || !childSlotAvailable()) return;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (struct dirent* e = readdir(d)) {
            if (!isdigit((unsigned char)e->d_name[0])) continue;
            int fd = atoi(e->d_name);
            if (fd > 2 && fd != own) posix_spawn_file_actions_addclose(&actions, fd);
        }
        closedir(d);
    } else {
        // No /proc to list them: ask of each number the process may hold.
        long limit = sysconf(_SC_OPEN_MAX);
        if (limit < 0 || limit > kMostDescriptors) limit = kMostDescriptors;
        for (int fd = 3; fd < limit; ++fd)
            if (descriptorOpen(fd)) posix_spawn_file_actions_addclose(&actions, fd);
    }
    char program[sizeof sv.qv_sv_SsCmd];
    trf(program, sizeof program, "%s", sv.qv_sv_SsCmd);
    char arg0[256];
    trf(arg0, sizeof arg0, "%s", image);
    char* argv[] = {arg0, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) == 0) registerChild(pid);
    posix_spawn_file_actions_destroy(&actions);
    reapChildren();
}
