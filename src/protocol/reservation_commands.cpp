#include "protocol/packet_kinds.h"

// Taken and left alone: reservation commands are not read yet.
int reservationCommand(stQvSv*, int, int, char*) { return 1; }
