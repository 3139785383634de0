#ifndef QV_PROTOCOL_PACKET_DISPATCH_H
#define QV_PROTOCOL_PACKET_DISPATCH_H

#include "qv/qvsv.h"

// 0 only for a client datagram that fails its framing check.
int sv_processPacket(stQvSv* game, int slot, int length, char* data);

#endif
