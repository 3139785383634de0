// Everything that configures the module when it goes into service.
#include "frame/config_load.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "admin/config_files.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "data/data_files.h"
#include "data/stats.h"

namespace {

char* findTag(char* from) {
    for (char* p = from; *p; ++p)
        if (strncasecmp(p, "<p>", 3) == 0) return p;
    return nullptr;
}

// Fields 1 to 6 after the tag; a short record borrows from what follows it.
bool integrityFromTokens(const stSvTokens& t, stSvIntegrity& d) {
    memset(&d, 0, sizeof d);
    const char* kind = tokenAt(&t, 1);
    d.kind = kind[0] ? (int32_t)(unsigned char)tolower((unsigned char)kind[0]) : 0;
    trf(d.textA, sizeof d.textA, "%s", tokenAt(&t, 2));
    trf(d.textB, sizeof d.textB, "%s", tokenAt(&t, 3));
    d.valueA = digitsValue(tokenAt(&t, 4));
    d.valueB = digitsValue(tokenAt(&t, 5));
    const char* check = tokenAt(&t, 6);
    if (strlen(check) < 32) return false;
    trf(d.checkText, sizeof d.checkText, "%s", check);
    return d.valueA >= 0 && d.valueB > 0;
}

void loadIntegrityDb(stQvSv* game) {
    bfc file("rb", "%s", homeFilePath("qvsvi.db"));
    long size = file.size();
    if (size <= 0) return;
    char* text = static_cast<char*>(malloc((size_t)size + 1));
    if (!text) return;
    file.rewind();
    long got = file.read(text, size);
    text[got > 0 ? got : 0] = 0;
    tableClear(integrityList);
    for (char* tag = findTag(text); tag;) {
        stSvTokens t;
        tokenizeArgs(&t, tag, 1);
        stSvIntegrity d;
        bool keep = integrityFromTokens(t, d);
        restoreTokens(&t);
        if (keep) namedTableAppend(integrityList, &d);
        tag = findTag(tag + 3);
    }
    free(text);
    for (int i = 0; i < integrityList.count; ++i) {
        const stSvIntegrity* d = tableGet<stSvIntegrity>(integrityList, i);
        sv_print(game, 1, "%c %s %d %d %s", (char)d->kind, d->textB, d->valueA, d->valueB, d->checkText);
    }
}

}  // namespace

void sv_loadConfig(stQvSv* game) {
    if (!sv.enabled) return;
    loadIntegrityDb(game);
    sv_loadDataFiles(game);
    char mainScript[] = "qvsv.cfg", userScript[] = "qvsvuser.cfg";
    loadConfigFile(game, mainScript, 0, 0);
    loadConfigFile(game, userScript, 0, 0);
    if (sv.qv_sv_LogSync == 1) {
        char newlog[] = "NEWLOG";
        sv_processStat(game, -1, 7, newlog, 0);
    }
    sv.qvLogMd5Name[0] = 0;
    sv.gameLogMd5Name[0] = 0;
}
