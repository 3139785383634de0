// The state steps of a connecting client: init messages while it is in
// INIT, module-download blocks while it is in UPDT.
#ifndef QV_SUPERVISION_CLIENT_INIT_H
#define QV_SUPERVISION_CLIENT_INIT_H

#include <stdint.h>

#include "qv/qvsv.h"

void initStep(stQvSv* game, int slot, int32_t now);
void updateStep(stQvSv* game, int slot, int32_t now);

#endif
