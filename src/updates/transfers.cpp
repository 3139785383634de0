#include "updates/transfers.h"

// Does nothing yet: no file request is ever sent, so no transfer record
// fills and none waits to be completed.
void sv_checkKrnfc(stQvSv*, int32_t) {}
