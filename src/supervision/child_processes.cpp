#include "supervision/child_processes.h"

#include <errno.h>
#include <sys/wait.h>

#include "base/state.h"

bool childSlotAvailable() {
    if (sv.childCount < QV_CHILDREN_MAX) return true;
    reapChildren();
    return sv.childCount < QV_CHILDREN_MAX;
}

bool registerChild(pid_t pid) {
    if (pid <= 0 || sv.childCount >= QV_CHILDREN_MAX) return false;
    sv.childPids[sv.childCount++] = (int32_t)pid;
    return true;
}

// A pid leaves the table once it is collected, or once the system says it
// is no child of ours (someone else collected it); a running one stays.
int reapChildren() {
    int collected = 0;
    int kept = 0;
    for (int i = 0; i < sv.childCount; ++i) {
        pid_t pid = (pid_t)sv.childPids[i];
        int status;
        pid_t r;
        do {
            r = waitpid(pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid) {
            ++collected;
            continue;
        }
        if (r < 0) continue;
        sv.childPids[kept++] = (int32_t)pid;
    }
    sv.childCount = kept;
    return collected;
}
