#ifndef QV_ADMIN_CVAR_RANGES_H
#define QV_ADMIN_CVAR_RANGES_H

#include <stdio.h>

// The cvar range section of qvsv.cfg, one command line per live entry.
void writeCvarRangeSection(FILE* f);

#endif
