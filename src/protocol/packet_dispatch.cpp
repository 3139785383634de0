#include "protocol/packet_dispatch.h"

// No datagram kind is recognised yet; none can fail a framing check.
int sv_processPacket(stQvSv*, int, int, char*) { return 1; }
