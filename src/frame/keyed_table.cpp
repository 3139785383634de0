/*
 * Frees each table's records before the descriptors that point to them, then clears everything so
 * a repeated call frees nothing.
 */
#include "frame/keyed_table.h"

#include <stdlib.h>

#include "frame/state.h"

void keyedTablesRelease() {
    for (int i = 0; i < sv.ktCount; ++i) free(sv.ktDesc[i].records);
    free(sv.ktDesc);
    free(sv.ktHash);
    sv.ktDesc = nullptr;
    sv.ktHash = nullptr;
    sv.ktCount = sv.ktCapacity = 0;
    sv.ktHashSize = sv.ktHashUsed = 0;
}
