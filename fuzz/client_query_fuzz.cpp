// Arbitrary client queries (the 'B' message after its letter), straight to
// the query dispatch, with players, aliases and power standings to list:
// the first byte picks the asking slot, the second its state, the rest is
// the query. A list answers the asking player only.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/keyed_table.h"
#include "base/outbound.h"
#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "base/text.h"
#include "data/aliases.h"
#include "protocol/client_queries.h"
#include "qv/qvsv.h"
#include "fuzz_home.h"

namespace {

stQvSv game;

void addAlias(int slot, int n) {
    stSvAlias a;
    memset(&a, 0, sizeof a);
    trf(a.guid, sizeof a.guid, "%s", sv.slots[slot].guid);
    trf(a.alias, sizeof a.alias, "^%dAlias-of-slot-%02d-%d..........", n % 10, slot, n);
    a.useCount = 1 + n;
    a.firstUsed = a.lastUsed = 100;
    multiIndexInsert(sv.ktAlias, &a);
}

// Every queued datagram is taken off, so that each input starts on an
// empty ring; false when one went anywhere but the asking slot.
bool drainRing(int slot) {
    bool onlyAsker = true;
    for (int i = 0; i < outboundQueue.count; ++i) {
        stSvOutPacket* e = tableGet<stSvOutPacket>(outboundQueue, i);
        if (e->payloadLength > 0 && (e->toAddress[0] || e->toSlotOrPort != slot)) onlyAsker = false;
        memset(e, 0, sizeof *e);
    }
    outReadIndex = outWriteIndex = 0;
    return onlyAsker;
}

bool isList(char letter) { return letter == 'C' || letter == 'D' || letter == 'J' || letter == 'T'; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzModule(game);
    sv.clientVersion = 1072;
    sv.qv_sv_aliasmax = 8;
    sv.ktHashNext = 1001;
    sv.ktAlias = multiIndexRegister("Alias", sizeof(stSvAlias));
    buildOutboundRing();
    for (int slot = 0; slot < QV_SLOTS; ++slot) {
        stSvSlot& s = sv.slots[slot];
        resetSlot(s);
        s.state = SLOT_OK;
        s.power = slot;
        trf(s.address, sizeof s.address, "10.0.%d.1:27960", slot);
        // Long names, so that lists reach their text limits.
        trf(s.name, sizeof s.name, "^%dPlayer-%02d-with-a-long-name", slot % 10, slot);
        trf(s.guid, sizeof s.guid, "%032d", slot);
        for (int n = 0; n < 3; ++n) addAlias(slot, n);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int slot = data[0] % QV_SLOTS;
    int32_t before = data[1] % 6;
    sv.slots[slot].state = before;
    size_t len = size - 2;
    // The message's copy: the bytes and one NUL after them.
    char* query = static_cast<char*>(malloc(len + 1));
    if (!query) return 0;
    memcpy(query, data + 2, len);
    query[len] = 0;
    char letter = query[0];
    if (sv_processClientQuery(&game, slot, (int)len, query) != 1) abort();
    free(query);
    if (sv.slots[slot].state < 0 || sv.slots[slot].state > 5) abort();
    if (!drainRing(slot) && isList(letter)) abort();
    return 0;
}
