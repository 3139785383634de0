#include "protocol/packet_kinds.h"

// Taken and left alone: no agent plug-in is asked yet.
int agentPacket(stQvSv*, int, int, char*) { return 1; }
