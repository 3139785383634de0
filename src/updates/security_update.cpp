#include "updates/security_update.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "base/files.h"
#include "base/state.h"
#include "base/text.h"
#include "updates/security_merge.h"

namespace {

// The first that opens is the seed file; the others are not looked at.
const char* const kSeedNames[] = {"qvsecsv.html", "qvsecsv.htm", "htm/qvsecsv.html", "htm/qvsecsv.htm"};

stSvSecuritySet seeded;

FILE* openSeedFile(char* path, int size) {
    for (const char* name : kSeedNames) {
        trf(path, size, "%s", homeFilePath(name));
        if (!path[0]) continue;
        if (FILE* f = openRegularFile(path, "rb")) return f;
    }
    return nullptr;
}

// The whole file with a NUL behind it, or NULL when it is empty or does
// not read whole.
char* readSeedText(FILE* f, long* size) {
    if (fseek(f, 0, SEEK_END) != 0 || (*size = ftell(f)) <= 0 || fseek(f, 0, SEEK_SET) != 0) return nullptr;
    char* text = static_cast<char*>(malloc((size_t)*size + 1));
    if (!text) return nullptr;
    if (fread(text, 1, (size_t)*size, f) != (size_t)*size) {
        free(text);
        return nullptr;
    }
    text[*size] = 0;
    return text;
}

}  // namespace

void sv_checkForSecurityUpdate(stQvSv* game) {
    if (sv.seedFileTried || sv.qv_sv_lan == 1) return;
    sv.seedFileTried = 1;
    char path[sizeof pathBuf];
    FILE* f = openSeedFile(path, sizeof path);
    if (!f) return;
    long size = 0;
    char* text = readSeedText(f, &size);
    fclose(f);
    // Gone even when unusable, so that a bad file is not met at every load.
    remove(path);
    if (!text) return;
    // A text the parser refuses (a NUL inside) ends the import unannounced.
    if (size <= INT32_MAX && parseSecuritySet(text, (int32_t)size, seeded)) mergeSecurityInfo(game, seeded);
    free(text);
}
