// Stands in for an administrator's screenshot command: appends to
// <argv[0]>.ran the argument zero it was started with and the descriptors
// it holds open, so a test can see what the module handed over.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

int main(int, char** argv) {
    std::string fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (struct dirent* e = readdir(d)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9' || atoi(e->d_name) == own) continue;
            fds += std::string(" ") + e->d_name;
        }
        closedir(d);
    }
    FILE* f = fopen((std::string(argv[0]) + ".ran").c_str(), "a");
    if (!f) return 2;
    fprintf(f, "%s\nfds%s\n", argv[0], fds.c_str());
    fclose(f);
    return 0;
}
