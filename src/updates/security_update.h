#ifndef QV_UPDATES_SECURITY_UPDATE_H
#define QV_UPDATES_SECURITY_UPDATE_H

#include "qv/qvsv.h"

// Once per module life: merges a security file left in the home directory.
void sv_checkForSecurityUpdate(stQvSv* game);

#endif
