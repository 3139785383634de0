#ifndef QV_WEBTOOL_HTTP_SERVER_H
#define QV_WEBTOOL_HTTP_SERVER_H

#include <stdint.h>

#include "qv/qvsv.h"

// The web tool's poll; keeps its own interval. Its time counts against the
// housekeeping pass's budget.
void sv_mgmtRefresh(stQvSv* game, int32_t now);

#endif
