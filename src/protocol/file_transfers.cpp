#include "protocol/packet_kinds.h"

// Taken and left alone: no transfer is assembled yet.
int fileTransferPacket(stQvSv*, int, int, char*) { return 1; }
