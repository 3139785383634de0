// Arbitrary contents of qvsvi.db, loaded as the start-up loads it: every
// record kept must hold terminated texts within its fields, and the load
// must list it without reading past them.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "base/text.h"
#include "updates/integrity_table.h"

namespace {

stQvSv game;

void writeDb(const uint8_t* data, size_t size) {
    FILE* f = fopen(homeFilePath("qvsvi.db"), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

bool terminated(const char* field, size_t size) { return strnlen(field, size) < size; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = getenv("QV_FUZZ_HOME");
    trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir && *dir ? dir : "/tmp");
    mkdir(sv.homeDir, 0700);
    memset(&game, 0, sizeof game);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeDb(data, size);
    loadIntegrityDb(&game);
    for (int i = 0; i < integrityList.count; ++i) {
        const stSvIntegrity* d = tableGet<stSvIntegrity>(integrityList, i);
        if (!terminated(d->textA, sizeof d->textA) || !terminated(d->textB, sizeof d->textB) ||
            !terminated(d->checkText, sizeof d->checkText))
            abort();
    }
    return 0;
}
