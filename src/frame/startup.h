#ifndef QV_FRAME_STARTUP_H
#define QV_FRAME_STARTUP_H

#include "qv/qvsv.h"

enum StartUpResult { STARTUP_DONE, STARTUP_NOT_APPLICABLE, STARTUP_FAILED };

extern const char kStartUpFailed[];

StartUpResult moduleStartUp(stQvSv* game);
// Fills the record's homePath when empty and copies missing module files
// from the base directory.
void initHomeDir(stQvSv* game);
// True only when every byte reached `to` and it was closed cleanly.
bool copyWholeFile(const char* from, const char* to);

#endif
