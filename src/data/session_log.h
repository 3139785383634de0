#ifndef QV_DATA_SESSION_LOG_H
#define QV_DATA_SESSION_LOG_H

#include "qv/qvsv.h"

// Starts the next numbered session log and records the number after it.
void openNewServerLog(stQvSv* game);

#endif
