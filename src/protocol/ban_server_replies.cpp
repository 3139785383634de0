#include "protocol/packet_kinds.h"

// Taken and left alone: the ban server's replies are not read yet.
int banServerReply(stQvSv*, int, int, char*) { return 1; }
