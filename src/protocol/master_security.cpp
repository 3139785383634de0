#include "protocol/packet_kinds.h"

// Taken and left alone: security information is not merged yet.
int masterSecurityPacket(stQvSv*, int, int, char*) { return 1; }
