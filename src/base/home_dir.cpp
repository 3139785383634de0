/*
 * Turns the two path cvars into folders ending in qv/, keeps the home one in the game record and
 * copies into it the module files it lacks. queryCvar reads a path and qvDirectory shapes it or
 * refuses it whole; initHomeDir calls both builders and does nothing once homePath is set.
 */
#include "base/home_dir.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "base/files.h"
#include "base/text.h"

namespace {

// A game path with "/" when missing and "qv/"; false when it would not fit.
bool qvDirectory(const char* path, char* out, size_t size) {
    size_t n = strlen(path);
    const char* sep = (n > 0 && path[n - 1] != '/') ? "/" : "";
    int len = snprintf(out, size, "%s%sqv/", path, sep);
    if (len < 0 || (size_t)len >= size || len > 255) {
        out[0] = 0;
        return false;
    }
    return true;
}

}  // namespace

void queryCvar(stQvSv* game, const char* name, char* buf, int size) {
    // The buffer carries the name in and the value out, so a failed query must empty it or the
    // caller would take the name for the value.
    trf(buf, size, "%s", name);
    if (!game->queryEngine || game->queryEngine(QV_Q_CVAR, buf) != 0) buf[0] = 0;
    buf[size - 1] = 0;
}

bool buildBaseDir(stQvSv* game, char* out, size_t size) {
    char base[1024];
    queryCvar(game, "fs_basepath", base, sizeof base);
    return qvDirectory(base, out, size);
}

bool buildHomePath(stQvSv* game) {
    char home[1024];
    queryCvar(game, "fs_homepath", home, sizeof home);
    // The 252 bytes include the ending zero: at most 251 characters, which "/qv/" brings to the
    // 255 that qvDirectory accepts.
    if (!home[0] && !getcwd(home, 252)) home[0] = 0;
    char built[sizeof game->homePath];
    // Built aside, so that a path that does not fit leaves homePath unchanged.
    if (!qvDirectory(home, built, sizeof built)) return false;
    memcpy(game->homePath, built, sizeof built);
    return true;
}

void initHomeDir(stQvSv* game) {
    if (game->homePath[0]) return;
    if (!buildHomePath(game)) return;
    char baseDir[512];
    if (!buildBaseDir(game, baseDir, sizeof baseDir)) return;
    if (!baseDir[0] || strcasecmp(baseDir, game->homePath) == 0) return;
    mkdir(game->homePath, kDirMode);
    for (const char* name : {"qvsv.so", "qvcl.so", "qvag.so"}) {
        char to[512], from[512];
        trf(to, sizeof to, "%s%s", game->homePath, name);
        if (FILE* f = openRegularFile(to, "rb")) {
            fclose(f);
            continue;
        }
        trf(from, sizeof from, "%s%s", baseDir, name);
        copyWholeFile(from, to);
    }
}
