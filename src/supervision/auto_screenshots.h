// Screenshots the module asks for by itself: the real ones on a random
// schedule (qv_sv_AutoSs) and the probe that only checks the client answers.
#ifndef QV_SUPERVISION_AUTO_SCREENSHOTS_H
#define QV_SUPERVISION_AUTO_SCREENSHOTS_H

#include <stdint.h>

#include "qv/qvsv.h"

// The last step of every slot the chores pass visits.
void autoScreenshots(stQvSv* game, int slot, int32_t now);
// A ready client's probe, every 60 s: no files, no serial taken, no limits.
void screenshotProbe(stQvSv* game, int slot, int32_t now);

#endif
