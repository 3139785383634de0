// The Command Screen's restart and update buttons.
#ifndef QV_WEBTOOL_LIFE_CYCLE_ACTIONS_H
#define QV_WEBTOOL_LIFE_CYCLE_ACTIONS_H

#include <stdint.h>

#include "qv/qvsv.h"

// What the update request hands its work to; a test may put recorders here.
struct stSvUpdateServices {
    void (*queryMasters)(stQvSv* game, int32_t now);
    void (*updateModules)(stQvSv* game);
};
extern stSvUpdateServices webUpdateServices;

#endif
