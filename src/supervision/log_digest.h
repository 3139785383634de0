#ifndef QV_SUPERVISION_LOG_DIGEST_H
#define QV_SUPERVISION_LOG_DIGEST_H

#include <stdint.h>

#include "qv/qvsv.h"

// Announces, once and at least 5 s after a rotation, the MD5 and size of the
// logs it closed: the session log, its Var log and the game's old log.
void logDigestNotices(stQvSv* game, int32_t now);

#endif
