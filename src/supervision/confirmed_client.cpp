#include "supervision/confirmed_client.h"

// Does nothing yet: a ready client is neither challenged nor asked for its
// cvars.
void confirmedClientStep(stQvSv*, int, int32_t) {}
