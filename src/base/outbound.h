// Every datagram the module sends leaves through one ring of fixed entries,
// at most two a frame, oldest first.
#ifndef QV_BASE_OUTBOUND_H
#define QV_BASE_OUTBOUND_H

#include "qv/qvsv.h"

#define QV_OUT_RING 256
#define QV_OUT_MAX 1200

// An empty or null address is the slot form, slotOrPort then the slot.
// False when refused, after printing why.
bool queueOutboundPacket(stQvSv* game, const char* address, int slotOrPort, const void* data, int length);
// Sends at most two queued datagrams, oldest first.
void flushOutbound(stQvSv* game);
// In use, and an address that a datagram can reach (not a bot's).
bool slotReachable(int slot);
// Gives the ring its entries once; every start-up attempt calls it.
void buildOutboundRing();

#endif
