// Screenshots the module asks for by itself.
#ifndef QV_SUPERVISION_AUTO_SCREENSHOTS_H
#define QV_SUPERVISION_AUTO_SCREENSHOTS_H

#include <stdint.h>

#include "qv/qvsv.h"

// The last step of every slot the chores pass visits.
void autoScreenshots(stQvSv* game, int slot, int32_t now);

#endif
