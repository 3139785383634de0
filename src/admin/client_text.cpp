/*
 * Wraps a text in a short header and queues it for one player slot or for all slots in use. The
 * text overload works out a byte count and hands over to the raw one, which picks the slots and
 * has each frame built anew. The slot's packetKey decides the form, so one broadcast can leave
 * scrambled for some players and plain for others.
 */
#include "admin/client_text.h"

#include <string.h>

#include "base/outbound.h"
#include "base/peer_constants.h"
#include "base/state.h"

uint32_t textIntegrityWord(const void* text, int n) {
    const unsigned char* p = static_cast<const unsigned char*>(text);
    uint32_t running = kTextIntegritySeed;
    for (int j = 0; j < n; ++j) {
        // Bytes count as signed: 0xE9 enters the sum as -23, that is 0xFFFFFFE9, not as 233.
        uint32_t c = (uint32_t)(int32_t)(signed char)p[j];
        running += (c + kTextIntegrityAddend) * kTextIntegrityMultiplier + (uint32_t)j;
    }
    return running;
}

namespace {

// Header and text of the larger form.
struct Framed {
    unsigned char bytes[10 + QV_CLIENT_TEXT_MAX];
    int length;
};

void frameScrambled(Framed& f, const stSvSlot& s, const unsigned char* text, int n) {
    // Taken over the clear text, before the key is applied.
    uint32_t word = textIntegrityWord(text, n);
    memcpy(f.bytes, "QV_E", 4);
    for (int i = 0; i < 4; ++i) f.bytes[4 + i] = (unsigned char)(word >> (24 - 8 * i));
    // High byte first: 1100 goes out as 4, 76.
    f.bytes[8] = (unsigned char)(n >> 8);
    f.bytes[9] = (unsigned char)n;
    size_t k = strnlen(s.packetKey, sizeof s.packetKey);
    // k is at least 1 because the caller comes here only when packetKey[0] is set; an empty key
    // would divide by zero.
    for (int j = 0; j < n; ++j) f.bytes[10 + j] = (unsigned char)(text[j] ^ (unsigned char)s.packetKey[j % k]);
    f.length = n + 10;
}

void framePlain(Framed& f, const stSvSlot& s, const unsigned char* text, int n) {
    memcpy(f.bytes, "QV_P", 4);
    memcpy(f.bytes + 4, &s.sessionId, 4);
    memcpy(f.bytes + 8, text, (size_t)n);
    f.length = n + 8;
}

}  // namespace

void queueClientText(stQvSv* game, int slot, const void* data, int length) {
    if (slot >= 0 && (slot >= QV_SLOTS || !slotReachable(slot))) return;
    static const unsigned char kNothing[1] = {0};
    const unsigned char* text = data ? static_cast<const unsigned char*>(data) : kNothing;
    int n = !data || length < 0 ? 0 : length > QV_CLIENT_TEXT_MAX ? QV_CLIENT_TEXT_MAX : length;
    int first = slot >= 0 ? slot : 0;
    int last = slot >= 0 ? slot : QV_SLOTS - 1;
    Framed f;
    for (int i = first; i <= last; ++i) {
        stSvSlot& s = sv.slots[i];
        if (s.state <= 0) continue;
        if (s.packetKey[0])
            frameScrambled(f, s, text, n);
        else
            framePlain(f, s, text, n);
        queueOutboundPacket(game, nullptr, i, f.bytes, f.length);
        ++s.packetsOut;
    }
}

void queueClientText(stQvSv* game, int slot, const char* text) {
    // The count includes the NUL: 1099 characters make 1100 bytes, and a longer text is cut there
    // without one.
    int n = text ? (int)strnlen(text, QV_CLIENT_TEXT_MAX) + 1 : 1;
    if (n > QV_CLIENT_TEXT_MAX) n = QV_CLIENT_TEXT_MAX;
    queueClientText(game, slot, text ? static_cast<const void*>(text) : "", n);
}
