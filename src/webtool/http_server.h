#ifndef QV_WEBTOOL_HTTP_SERVER_H
#define QV_WEBTOOL_HTTP_SERVER_H

#include <stdint.h>

#include "qv/qvsv.h"

// The web tool's poll, at most once a second: opens the listener and takes
// at most one waiting connection. The exchange with it (the request read,
// the page written, the close) goes on across the passes, one client at a
// time: every pass moves it on without waiting and returns. A client has
// QV_WEB_WAIT_MS of real time from its accept for the whole request and as
// long again from the page's making for taking it; past either, it is
// closed without more.
void sv_mgmtRefresh(stQvSv* game, int32_t now);

#define QV_WEB_WAIT_MS 500

#endif
