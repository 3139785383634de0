#ifndef QV_WEBTOOL_HTTP_SERVER_H
#define QV_WEBTOOL_HTTP_SERVER_H

#include <stdint.h>

#include "qv/qvsv.h"

// The web tool's poll, at most once a second: opens the listener, serves
// at most one waiting connection and closes it. Its time counts against the
// housekeeping pass, so a connection is never waited on for more than
// QV_WEB_WAIT_MS.
void sv_mgmtRefresh(stQvSv* game, int32_t now);

#define QV_WEB_WAIT_MS 10

#endif
