#include "protocol/packet_dispatch.h"

#include "base/clock.h"
#include "base/state.h"
#include "protocol/client_channel.h"
#include "protocol/packet_kinds.h"

namespace {

typedef int (*PacketHandler)(stQvSv* game, int slot, int len, char* pkt);

// Who may send a kind. Player kinds check their slot themselves; the
// kinds that only outside servers send are refused from a player slot,
// since a player's client can put any bytes into a datagram of its own and
// these remove players, park violations or replace the security servers.
enum Origin { kPlayerKind, kOutsideOnly };

struct PacketKind {
    char kind;
    PacketHandler handler;
    Origin origin;
};

const PacketKind kPacketKinds[] = {
    {'2', masterSecurityPacket, kOutsideOnly},
    {'A', agentPacket, kPlayerKind},
    {'B', banServerReply, kOutsideOnly},
    {'E', clientPacketE, kPlayerKind},
    {'L', logServerPacket, kOutsideOnly},
    {'M', masterSecurityPacket, kOutsideOnly},
    {'P', clientPacketP, kPlayerKind},
    {'R', nameRegReply, kOutsideOnly},
    {'S', fileTransferPacket, kOutsideOnly},
    {'Y', reservationCommand, kOutsideOnly},
};

bool fromPlayerSlot(int slot) { return (unsigned)slot < QV_SLOTS; }

const PacketKind* findKind(char kind) {
    for (const PacketKind& k : kPacketKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

}  // namespace

int sv_processPacket(stQvSv* game, int slot, int len, char* pkt) {
    if (!sv.enabled) return 1;
    if (fromPlayerSlot(slot)) {
        stSvSlot& s = sv.slots[slot];
        s.lastPacketMs = localClockMs();
        ++s.packetsIn;
    }
    if (!pkt || len < 4) return 1;
    const PacketKind* k = findKind(pkt[3]);
    if (!k) return 1;
    if (k->origin == kOutsideOnly && fromPlayerSlot(slot)) return 1;
    return k->handler(game, slot, len, pkt);
}
