#include "webtool/http_server.h"

// Does nothing yet: no port is opened, so nothing from outside can reach
// the module this way.
void sv_mgmtRefresh(stQvSv*, int32_t) {}
