#include "admin/config_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "admin/command_processor.h"
#include "frame/print.h"
#include "frame/state.h"
#include "frame/text.h"

namespace {

constexpr int kMaxDepth = 4;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Runs one line as read; comment lines are skipped whole.
void runLine(stQvSv* game, char* line, int depth) {
    while (isBlank(*line)) ++line;
    if (*line == ';' || *line == '/' || *line == '\\') return;
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
    sv_processCmd(game, (int)n, line, depth + 1);
}

// Only a regular file is a script: a device or a pipe given as the name
// would never end, or block the game while it waits.
FILE* openScript(const char* path) {
    if (!path[0]) return nullptr;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    FILE* f = nullptr;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

}  // namespace

void loadConfigFile(stQvSv* game, char* name, int depth, int reportMissing) {
    if (depth > kMaxDepth) {
        sv_print(game, 1, "Too Many Nested Loads Error");
        return;
    }
    if (depth == 0) sv.configLoading = 1;
    char defaultName[] = "qvsv.cfg";
    if (!name || !*name) {
        sv_print(game, 1, "No File Specified; Loading qvsv.cfg as Default Config");
        name = defaultName;
    }
    FILE* f = openScript(homeFilePath(name));
    if (!f) {
        if (reportMissing) sv_print(game, 1, "File Not Found: %s", name);
        if (depth == 0) sv.configLoading = 0;
        return;
    }
    char line[2048];
    while (fgets(line, sizeof line, f)) runLine(game, line, depth);
    fclose(f);
    if (depth == 0) sv.configLoading = 0;
}
