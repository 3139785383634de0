#include "protocol/packet_kinds.h"

// Taken and left alone: no name registration is pending yet.
int nameRegReply(stQvSv*, int, int, char*) { return 1; }
