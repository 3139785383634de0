// The work of a slot whose client is ready (state OK).
#ifndef QV_SUPERVISION_CONFIRMED_CLIENT_H
#define QV_SUPERVISION_CONFIRMED_CLIENT_H

#include <stdint.h>

#include "qv/qvsv.h"

void confirmedClientStep(stQvSv* game, int slot, int32_t now);

#endif
