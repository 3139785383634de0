#include "protocol/client_channel.h"

#include <string.h>

#include "admin/client_text.h"
#include "base/state.h"
#include "protocol/client_messages.h"
#include "protocol/packet_keys.h"

namespace {

constexpr int kPlainHeader = 8;
constexpr int kScrambledHeader = 10;

uint32_t bigEndian32(const char* p) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

// A session start carries the new id; any other message the current one,
// unless no session has started yet.
bool plainBelongsToSlot(const stSvSlot& s, const char* pkt) {
    if (pkt[kPlainHeader] == 'J') return true;
    return memcmp(pkt + 4, &s.sessionId, 4) == 0 || s.sessionId == 0;
}

// XORed in place with the slot's key; with no key the bytes stay as they
// came. A refused packet keeps them so, and a retry sees them as they are.
void unscrambleMessage(const stSvSlot& s, char* message, int n) {
    size_t k = strnlen(s.packetKey, sizeof s.packetKey);
    if (!k) return;
    for (int i = 0; i < n; ++i) message[i] = (char)(message[i] ^ s.packetKey[(size_t)i % k]);
}

}  // namespace

int clientPacketP(stQvSv* game, int slot, int len, char* pkt) {
    if ((unsigned)slot >= QV_SLOTS) return 1;
    if (len < kPlainHeader) return 0;
    if (!plainBelongsToSlot(sv.slots[slot], pkt)) return 0;
    return sv_processMessagePacket(game, slot, len - kPlainHeader, pkt + kPlainHeader);
}

int clientPacketE(stQvSv* game, int slot, int len, char* pkt) {
    if ((unsigned)slot >= QV_SLOTS) return 1;
    stSvSlot& s = sv.slots[slot];
    // Before the framing is looked at: even a malformed packet asks.
    if (!s.packetKey[0]) fetchPacketKey(game, slot);
    if (len < kScrambledHeader) return 0;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(pkt);
    int n = b[8] << 8 | b[9];
    if (n + kScrambledHeader != len) return 0;
    uint32_t word = bigEndian32(pkt + 4);
    unscrambleMessage(s, pkt + kScrambledHeader, n);
    if (textIntegrityWord(pkt + kScrambledHeader, n) != word) return 0;
    return sv_processMessagePacket(game, slot, n, pkt + kScrambledHeader);
}
