#include "supervision/client_init.h"

// Does nothing yet: no init message is sent, so no client is ever found
// silent or late to update.
void initStep(stQvSv*, int, int32_t) {}

// Does nothing yet: no download request is ever accepted, so no slot is
// in UPDT.
void updateStep(stQvSv*, int, int32_t) {}
