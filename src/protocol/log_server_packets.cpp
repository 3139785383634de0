#include "protocol/packet_kinds.h"

// Taken and left alone: the remote log server's packets are not read yet.
int logServerPacket(stQvSv*, int, int, char*) { return 1; }
