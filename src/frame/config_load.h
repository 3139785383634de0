/*
 * Declares the step that loads the module's tables, files and scripts.
 */
#ifndef QV_FRAME_CONFIG_LOAD_H
#define QV_FRAME_CONFIG_LOAD_H

#include "qv/qvsv.h"

void sv_loadConfig(stQvSv* game);

#endif
