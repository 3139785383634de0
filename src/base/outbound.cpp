/*
 * Holds outgoing datagrams until they can be handed to the engine's send callbacks. Queuing checks
 * a packet and copies it into the entry at outWriteIndex; flushing sends from outReadIndex and
 * zeroes the entry. A positive payloadLength is what marks an entry as used, so no separate count
 * of waiting packets is kept. buildOutboundRing has to run first, because neither of the others
 * adds entries.
 */
#include "base/outbound.h"

#include <string.h>
#include <strings.h>

#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"

static stSvOutPacket* entryAt(int i) { return tableGet<stSvOutPacket>(outboundQueue, i); }

// Wraps at the entries the table really has, so a ring cut short by a failed append still works:
// with 256 entries, 255 is followed by 0.
static int32_t advance(int32_t i) { return i + 1 < outboundQueue.count ? i + 1 : 0; }

bool slotReachable(int slot) {
    if (slot < 0 || slot >= QV_SLOTS) return false;
    const stSvSlot& s = sv.slots[slot];
    if (s.state <= 0) return false;
    return (s.address[0] >= '1' && s.address[0] <= '9') || strcasecmp(s.address, "loopback") == 0 ||
           strcasecmp(s.address, "localhost") == 0;
}

void buildOutboundRing() {
    if (outboundQueue.count != 0) return;
    outboundQueue.growMin = QV_OUT_RING;
    // A zeroed entry is a free one.
    static const stSvOutPacket blank = {};
    for (int i = 0; i < QV_OUT_RING; ++i)
        if (!namedTableAppend(outboundQueue, &blank)) break;
    outReadIndex = outWriteIndex = 0;
}

void flushOutbound(stQvSv* game) {
    // The table's entry count decides here, not the number waiting: a full ring of 256 gives two
    // sends, one of 128 or fewer gives one.
    int k = outboundQueue.count > 128 ? 2 : 1;
    for (int n = 0; n < k; ++n) {
        stSvOutPacket* e = entryAt(outReadIndex);
        if (!e || e->payloadLength <= 0) return;
        if (e->toAddress[0]) {
            if (game && game->sendToAddress)
                game->sendToAddress(e->toAddress, (int)(uint16_t)e->toSlotOrPort, e->payloadLength, e->payload);
        } else if (slotReachable(e->toSlotOrPort)) {
            if (game && game->sendToSlot) game->sendToSlot(e->payloadLength, e->payload, e->toSlotOrPort);
        }
        // The entry is freed even if its slot has become unreachable or no callback is set, so one
        // dead packet can't hold up those behind it.
        memset(e, 0, sizeof *e);
        outReadIndex = advance(outReadIndex);
    }
}

// Prints why the datagram cannot go, if it cannot.
static bool rejected(stQvSv* game, const char* address, int slotOrPort, const void* data, int length) {
    if (length < 1 || length > QV_OUT_MAX) {
        sv_print(game, 0, "Bad Outbound Packet: Invalid Packet Length (%ld)", (long)length);
        return true;
    }
    if (address && address[0]) {
        size_t n = strlen(address);
        if (n > sizeof(stSvOutPacket::toAddress) - 1) {
            sv_print(game, 0, "Bad Outbound Packet: Address Length (%ld) Exceeds Maximum", (long)n);
            return true;
        }
        if (slotOrPort < 1 || slotOrPort > 65535) {
            sv_print(game, 0, "Bad Outbound Packet: Invalid Port (%ld) Specified", (long)slotOrPort);
            return true;
        }
        return false;
    }
    if (slotOrPort < 0 || slotOrPort >= QV_SLOTS) {
        sv_print(game, 0, "Bad Outbound Packet: Invalid Client (%ld) Specified [%.*s]", (long)slotOrPort + 1, length,
                 static_cast<const char*>(data));
        return true;
    }
    return false;
}

bool queueOutboundPacket(stQvSv* game, const char* address, int slotOrPort, const void* data, int length) {
    if (!data || rejected(game, address, slotOrPort, data, length)) return false;
    stSvOutPacket* e = entryAt(outWriteIndex);
    if (!e) return false;
    // A used entry here means the ring is full and this is also the oldest packet, so the flush
    // makes room by sending it early.
    if (e->payloadLength > 0) {
        flushOutbound(game);
        if (e->payloadLength > 0) {
            sv_print(game, 0, "ERROR Outbound Packet Queue Full - Packet Not Sent");
            return false;
        }
    }
    if (address && address[0])
        memcpy(e->toAddress, address, strlen(address) + 1);
    else
        e->toAddress[0] = 0;
    e->toSlotOrPort = slotOrPort;
    memcpy(e->payload, data, (size_t)length);
    e->payloadLength = length;
    outWriteIndex = advance(outWriteIndex);
    return true;
}
