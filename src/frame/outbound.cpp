#include "frame/outbound.h"

// Datagrams are not carried yet: nothing is ever queued.
void queueOutboundPacket(stQvSv*, const char*, int, const void*, int) {}
void flushOutbound(stQvSv*) {}
bool slotReachable(int) { return false; }
