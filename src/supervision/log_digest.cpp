#include "supervision/log_digest.h"

// Does nothing yet: session logs do not rotate, so no digest is pending.
void logDigestNotices(stQvSv*, int32_t) {}
