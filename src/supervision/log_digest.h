#ifndef QV_SUPERVISION_LOG_DIGEST_H
#define QV_SUPERVISION_LOG_DIGEST_H

#include <stdint.h>

#include "qv/qvsv.h"

// Announces the digests of the logs closed by the last rotation.
void logDigestNotices(stQvSv* game, int32_t now);

#endif
