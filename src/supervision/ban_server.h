#ifndef QV_SUPERVISION_BAN_SERVER_H
#define QV_SUPERVISION_BAN_SERVER_H

#include <stdint.h>

#include "qv/qvsv.h"

// The hello to the ban server, in passes with a player connected.
void banServerHello(stQvSv* game, int32_t now);

#endif
