#ifndef QV_PROTOCOL_PACKET_DISPATCH_H
#define QV_PROTOCOL_PACKET_DISPATCH_H

#include "qv/qvsv.h"

// Tells a datagram by its kind byte, behind the "QV_" magic, and hands it to
// that kind's handler. slot 0..63 is a player's; any other value an outside
// sender's. 0 only for a client packet refused by its session, length or
// integrity test: the event queue offers it again while its retries last.
int sv_processPacket(stQvSv* game, int slot, int len, char* pkt);

#endif
