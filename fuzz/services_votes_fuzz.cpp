// The reservation service's 'Y' and the remote log server's 'L' datagrams
// from outside, and the kick vote 'U' and the GUID query 'M' from players.
// The first byte picks the form and the settings, the second the slot and
// its state; the rest is the datagram's or the message's text.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "admin/ban_list.h"
#include "base/outbound.h"
#include "base/state.h"
#include "base/text.h"
#include "protocol/client_messages.h"
#include "protocol/packet_dispatch.h"
#include "qv/qvsv.h"
#include "fuzz_home.h"

namespace {

stQvSv game;
const char* textStart;
const char* textEnd;

// Every command the module hands the engine is empty or lies within the
// datagram's text.
void callEngine(const char* name, const char* argument) {
    if (strcmp(name, "Cmd_Exec") != 0 || !argument[0]) return;
    if (argument < textStart || argument + strlen(argument) > textEnd) abort();
}

bool guidWellFormed(const char* guid) {
    size_t n = strnlen(guid, 33);
    if (n > 32) return false;
    if (n != 32) return true;  // the fixture's own, or "NO_GUID"
    for (size_t i = 0; i < n; ++i)
        if (!((guid[i] >= '0' && guid[i] <= '9') || (guid[i] >= 'a' && guid[i] <= 'f'))) return false;
    return true;
}

// The slot's message as the channel hands it on: the bytes and one NUL.
char* copyOf(const uint8_t* data, size_t len, const char* head) {
    size_t h = strlen(head);
    char* p = static_cast<char*>(malloc(h + len + 1));
    if (!p) return nullptr;
    memcpy(p, head, h);
    memcpy(p + h, data, len);
    p[h + len] = 0;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzModule(game);
    game.callEngine = callEngine;
    sv.clientVersion = 1072;
    sv.sessionNumber = 12345;
    buildOutboundRing();
    for (int slot = 0; slot < QV_SLOTS; ++slot) {
        stSvSlot& s = sv.slots[slot];
        resetSlot(s);
        s.state = slot % 6;
        s.power = slot * 3 % 120;
        trf(s.address, sizeof s.address, slot % 7 ? "10.0.%d.1:27960" : "127.0.0.1:%d", slot);
        trf(s.name, sizeof s.name, "P%d", slot);
        trf(s.guid, sizeof s.guid, "%032x", slot % 5);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint8_t pick = data[0];
    int slot = data[1] % QV_SLOTS;
    const uint8_t* text = data + 2;
    size_t len = size - 2;
    trf(sv.qv_sv_localkey, sizeof sv.qv_sv_localkey, "%s", pick & 4 ? "s3cr3t" : "");
    trf(sv.qv_sv_LogAddr, sizeof sv.qv_sv_LogAddr, "%s", pick & 8 ? "127.0.0.1" : "");
    sv.qv_sv_PowerKickLen = pick & 16 ? 5 : 0;
    sv.qv_sv_PowerMin = pick & 32 ? 10 : 1;
    trf(sv.banToken, sizeof sv.banToken, "%s", pick & 64 ? "00112233445566778899aabbccddeeff" : "");
    sv.slots[slot].state = (data[1] >> 6) + 1 + (pick >> 7);
    switch (pick & 3) {
    case 0:
    case 1: {
        char* pkt = copyOf(text, len, pick & 1 ? "QV_L" : "QV_Y");
        if (!pkt) return 0;
        size_t n = len + 4;
        char* before = static_cast<char*>(malloc(n + 1));
        if (!before) {
            free(pkt);
            return 0;
        }
        memcpy(before, pkt, n + 1);
        textStart = pkt + 4;
        textEnd = pkt + n;
        if (sv_processPacket(&game, -1, (int)n, pkt) != 1) abort();
        // The handlers split the text in place and must put it back.
        if (memcmp(before, pkt, n + 1) != 0) abort();
        if (sv.logScramble != 0 && sv.logScramble != 99999999) abort();
        free(before);
        free(pkt);
        break;
    }
    case 2:
    case 3: {
        char* message = copyOf(text, len, pick & 1 ? "BM" : "U");
        if (!message) return 0;
        textStart = textEnd = nullptr;
        if (sv_processMessagePacket(&game, slot, (int)strlen(message), message) != 1) abort();
        free(message);
        for (const stSvSlot& s : sv.slots) {
            if (s.voteTarget < -1 || s.voteTarget >= QV_SLOTS || s.votePoints < 0) abort();
            if (!guidWellFormed(s.guid)) abort();
        }
        break;
    }
    }
    for (int i = 0; i < 4; ++i) flushOutbound(&game);
    // Vote kicks of ever new GUIDs would grow the ban list without end.
    if (banList.count > 1000) banListEmpty();
    return 0;
}
