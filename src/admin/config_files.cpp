#include "admin/config_files.h"

#include <stdio.h>
#include <string.h>

#include "admin/command_processor.h"
#include "frame/print.h"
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

}  // namespace

void loadConfigFile(stQvSv* game, char* name, int depth, int reportMissing) {
    if (depth > kMaxDepth) {
        sv_print(game, 1, "Too Many Nested Loads Error");
        return;
    }
    char defaultName[] = "qvsv.cfg";
    if (!name || !*name) {
        sv_print(game, 1, "No File Specified; Loading qvsv.cfg as Default Config");
        name = defaultName;
    }
    const char* path = homeFilePath(name);
    FILE* f = path[0] ? fopen(path, "rb") : nullptr;
    if (!f) {
        if (reportMissing) sv_print(game, 1, "File Not Found: %s", name);
        return;
    }
    char line[2048];
    while (fgets(line, sizeof line, f)) runLine(game, line, depth);
    fclose(f);
}
