#ifndef QV_ADMIN_COMMAND_PROCESSOR_H
#define QV_ADMIN_COMMAND_PROCESSOR_H

#include "qv/qvsv.h"

int sv_processCmd(stQvSv* game, int length, char* line, int depth);

#endif
