// Arbitrary contents of the data files the start-up loads: the first byte
// picks the file (power, rcon, maps, aliases, security database), the rest
// is the file. Every loaded entry must keep the limits its readers rely on.
#include <netdb.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "base/keyed_table.h"
#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "base/text.h"
#include "data/aliases.h"
#include "data/data_files.h"
#include "updates/security_db.h"

// Names never reach the network here.
extern "C" struct hostent* gethostbyname(const char*) { return nullptr; }

namespace {

stQvSv game;
// A file's place in this list is its kind, so the order must match the case labels in checkLoaded
// and in the loading switch. A first byte of 7 gives 7 % 5 = 2, the map file.
const char* const kFiles[] = {"qvpower.dat", "qvrcon.dat", "qvsvmaps.cfg", "qvalias.dat", "qvsv.db"};
constexpr int kKinds = sizeof kFiles / sizeof kFiles[0];

void writeHomeFile(const char* name, const uint8_t* data, size_t size) {
    FILE* f = fopen(homeFilePath(name), "wb");
    if (!f) abort();
    // An empty file is a valid input: nothing is written, but opening with "wb" has already cut
    // off what the last input left.
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

// Kinds 2 and 4 have no limits tested here; for them the load itself is the whole test.
void checkLoaded(int kind) {
    switch (kind) {
        case 0:
            for (int i = 0; i < powerList.count; ++i) {
                auto* e = tableGet<stSvPowerEntry>(powerList, i);
                // strnlen returns the full field size when no NUL is found, so the first test
                // demands a terminator; the name may hold at most 32 characters.
                if (strnlen(e->guid, sizeof e->guid) >= sizeof e->guid || strnlen(e->name, sizeof e->name) > 32)
                    abort();
            }
            break;
        case 1:
            for (int i = 0; i < rconList.count; ++i) {
                auto* e = tableGet<stSvRconEntry>(rconList, i);
                if (e->minPower <= 0 || !e->command[0] || strnlen(e->command, sizeof e->command) > 32) abort();
            }
            break;
        case 3:
            // There is no count to go by: the walk ends at the first index that yields null.
            for (int i = 0; auto* r = static_cast<const stSvAlias*>(multiIndexAt(sv.ktAlias, i)); ++i)
                if (strnlen(r->alias, sizeof r->alias) >= sizeof r->alias) abort();
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = getenv("QV_FUZZ_HOME");
    trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir && *dir ? dir : "/tmp");
    sv.ktHashNext = 1001;
    // The alias load, the check and the clean-up all go through this handle, so it must be set
    // before the first input.
    sv.ktAlias = multiIndexRegister("Alias", sizeof(stSvAlias));
    memset(&game, 0, sizeof game);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int kind = data[0] % kKinds;
    writeHomeFile(kFiles[kind], data + 1, size - 1);
    switch (kind) {
        case 0: loadPowerFile(&game); break;
        case 1: loadRconFile(&game); break;
        case 2: loadMapFile(&game); break;
        case 3: loadAliases(&game); break;
        case 4: loadSecurityDb(&game); break;
    }
    // The check has to come before the tables are emptied below, which keeps one input's entries
    // from being judged with the next one's.
    checkLoaded(kind);
    tableFree(powerList);
    tableFree(rconList);
    tableFree(mapTable);
    int aliases = 0;
    while (multiIndexAt(sv.ktAlias, aliases)) ++aliases;
    // Deleting from the last index down keeps the remaining indexes valid; three aliases go as 2,
    // 1, 0.
    for (int i = aliases - 1; i >= 0; --i) multiIndexDelete(sv.ktAlias, i);
    return 0;
}
