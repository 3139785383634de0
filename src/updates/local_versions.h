#ifndef QV_UPDATES_LOCAL_VERSIONS_H
#define QV_UPDATES_LOCAL_VERSIONS_H

#include "qv/qvsv.h"

// Loads the server-side plug-in whose version is not yet known and learns
// the required client and agent versions from it; returns at once when
// both are known.
void sv_checkLocalVersions(stQvSv* game);

#endif
