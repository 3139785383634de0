/*
 * Declares the module's start-up call, its three outcomes and its failure text.
 */
#ifndef QV_FRAME_STARTUP_H
#define QV_FRAME_STARTUP_H

#include "qv/qvsv.h"

enum StartUpResult { STARTUP_DONE, STARTUP_NOT_APPLICABLE, STARTUP_FAILED };

extern const char kStartUpFailed[];

StartUpResult moduleStartUp(stQvSv* game);

#endif
