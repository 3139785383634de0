// Arbitrary datagrams from any slot through the packet dispatch, with the
// slot's session id and packet key taken from the input as well.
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
#include "query_handover.h"
#include "protocol/packet_dispatch.h"
#include "qv/qvsv.h"
#include "updates/security_info.h"
#include "fuzz_home.h"

namespace {

stQvSv game;

// What every merge of security information must leave stored.
void checkSecurityRecords() {
    if (sv.secCount < 0 || sv.secCount > QV_SECURITY_MAX) abort();
    for (int i = 0; i < sv.secCount; ++i) {
        stSvSecurity& r = sv.secRecords[i];
        if (r.mirrorCount < 0 || r.mirrorCount > QV_MIRRORS_MAX) abort();
        for (const char* k = "ACS"; *k; ++k)
            for (const char* p = "WLM"; *p; ++p) {
                const stSvFileCheckTable& t = *fileCheckTable(r, *k, *p);
                if (t.count < 0 || t.count > QV_FILE_CHECKS_MAX) abort();
                for (int a = 0; a < t.count; ++a)
                    for (int b = 0; b < a; ++b)
                        if (t.entries[a].version == t.entries[b].version) abort();
            }
    }
}

// A few slot values around the player range, the rest inside it.
int slotFrom(uint8_t b) {
    static const int kOutside[] = {-1, 64, 70, -2147483647 - 1, 2147483647, 255};
    return b < 6 ? kOutside[b] : b % QV_SLOTS;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No plug-in there: every keyless scrambled packet tries the load and
    // finds none; merged security information is written there too.
    startFuzzModule(game);
    // Players in every state, so that each message letter meets its gates.
    sv.clientVersion = 1072;
    for (int slot = 0; slot < QV_SLOTS; ++slot) {
        stSvSlot& s = sv.slots[slot];
        resetSlot(s);
        s.state = slot % 6;
        s.power = slot;
        trf(s.address, sizeof s.address, "10.0.%d.1:27960", slot);
        trf(s.name, sizeof s.name, "P%d", slot);
    }
    stSvRconEntry r = {};
    r.minPower = 1;
    trf(r.command, sizeof r.command, "%s", "m");
    namedTableAppend(rconList, &r);
    return 0;
}

// Input: slot byte, key length byte, four session bytes, key, datagram.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    int slot = slotFrom(data[0]);
    size_t keyLen = data[1] % 34;
    if (size < 6 + keyLen) return 0;
    if ((unsigned)slot < QV_SLOTS) {
        stSvSlot& s = sv.slots[slot];
        memcpy(&s.sessionId, data + 2, 4);
        memset(s.packetKey, 0, sizeof s.packetKey);
        memcpy(s.packetKey, data + 6, keyLen < 32 ? keyLen : 32);
    }
    size_t len = size - 6 - keyLen;
    // Exactly the event queue's copy: the bytes and one NUL, nothing more.
    char* pkt = static_cast<char*>(malloc(len + 1));
    if (!pkt) return 0;
    memcpy(pkt, data + 6 + keyLen, len);
    pkt[len] = 0;
    int seen = lastQuerySeen.count;
    int result = sv_processPacket(&game, slot, (int)len, pkt);
    bool clientKind = len >= 4 && (pkt[3] == 'P' || pkt[3] == 'E');
    if (result != 0 && result != 1) abort();
    if (result == 0 && (!clientKind || (unsigned)slot >= QV_SLOTS)) abort();
    // A query handed on lies within the datagram: its letter and the header come first.
    if (lastQuerySeen.count != seen && (lastQuerySeen.length < 0 || (size_t)lastQuerySeen.length >= len)) abort();
    checkSecurityRecords();
    free(pkt);
    return 0;
}
