#include "supervision/ban_server.h"

// Does nothing yet: the module never registers with the ban server, so it
// reports nothing to it either.
void banServerHello(stQvSv*, int32_t) {}
