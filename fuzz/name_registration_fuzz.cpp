// A player's name claims and the name-registration service's answers: the
// first byte picks the slot, the bytes up to the first 0xFF are the claims
// message 'R' (its letter first, as the client sends it), the rest the
// reply's text after "QV_R". The records of every slot carry over from one
// input to the next, so replies meet claims that earlier inputs made.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/outbound.h"
#include "base/service_hosts.h"
#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "base/text.h"
#include "protocol/message_letters.h"
#include "protocol/packet_kinds.h"
#include "qv/qvsv.h"
#include "fuzz_home.h"

namespace {

stQvSv game;

void sendToSlot(int, const void*, int) {}  // length, data, slot

// The request must stay one NUL-ended text of the five quoted fields.
void sendToAddress(const char*, int port, int length, const void* data) {
    const char* text = static_cast<const char*>(data);
    if (port != 24360 || length < 1 || length > 256 || text[length - 1] != 0) abort();
    if (strnlen(text, (size_t)length) != (size_t)length - 1 || strncmp(text, "KRNR \"", 6) != 0) abort();
    int quotes = 0;
    for (const char* p = text; *p; ++p) quotes += *p == '"';
    if (quotes != 8) abort();
}

bool terminated(const char* field, size_t size) { return strnlen(field, size) < size; }

void checkRecords() {
    for (const stSvSlot& s : sv.slots)
        for (const stSvNameReg& r : s.nameReg) {
            if (!terminated(r.name, sizeof r.name) || !terminated(r.token, sizeof r.token) ||
                !terminated(r.status, sizeof r.status))
                abort();
            if (strchr(r.token, '"')) abort();
            // Only an unconfirmed claim has a negative number.
            if (r.number < 0 && (r.number != -1 || strncmp(r.status, "Unconfirmed \"", 13) != 0)) abort();
        }
}

// The handlers split their text in place and must put it back.
void runKept(char* text, size_t len, void (*handle)(char*, size_t)) {
    char* copy = static_cast<char*>(malloc(len + 1));
    if (!copy) return;
    memcpy(copy, text, len + 1);
    handle(text, len);
    if (memcmp(copy, text, len + 1) != 0) abort();
    free(copy);
}

int g_slot;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzModule(game);
    game.sendToSlot = sendToSlot;
    game.sendToAddress = sendToAddress;
    buildOutboundRing();
    // Known to the host cache already: a real look-up would wait for the network.
    stSvHost h = {};
    trf(h.name, sizeof h.name, "%s", QV_NAMEREG_HOST);
    trf(h.address, sizeof h.address, "%s", "192.0.2.9");
    h.resolved = 1;
    namedTableAppend(TrHostname, &h);
    for (int slot = 0; slot < QV_SLOTS; ++slot) {
        stSvSlot& s = sv.slots[slot];
        resetSlot(s);
        s.state = 1 + slot % 3;
        trf(s.address, sizeof s.address, "10.0.%d.1:27960", slot);
        trf(s.name, sizeof s.name, slot % 2 ? "^1[XY]^7P%d" : "[XY]%031d", slot);
        trf(s.guid, sizeof s.guid, "%032d", slot);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    g_slot = data[0] % QV_SLOTS;
    const uint8_t* rest = data + 1;
    size_t left = size - 1;
    const uint8_t* cut = static_cast<const uint8_t*>(memchr(rest, 0xFF, left));
    size_t messageLen = cut ? (size_t)(cut - rest) : left;
    size_t replyLen = cut ? left - messageLen - 1 : 0;
    // As the channel and the game hand them over: the bytes and one NUL.
    char* message = static_cast<char*>(malloc(messageLen + 1));
    char* reply = static_cast<char*>(malloc(replyLen + 5));
    if (!message || !reply) abort();
    memcpy(message, rest, messageLen);
    message[messageLen] = 0;
    memcpy(reply, "QV_R", 4);
    if (replyLen) memcpy(reply + 4, cut + 1, replyLen);
    reply[replyLen + 4] = 0;
    if (messageLen > 0 && message[0] == 'R')
        runKept(message, messageLen, [](char* m, size_t n) { clientMessageR(&game, g_slot, (int)n, m); });
    if (cut)
        runKept(reply, replyLen + 4, [](char* r, size_t n) {
            if (nameRegReply(&game, -1, (int)n, r) != 1) abort();
        });
    // At most three requests an input, two sent a flush.
    for (int i = 0; i < 2; ++i) flushOutbound(&game);
    checkRecords();
    free(message);
    free(reply);
    return 0;
}
