#ifndef QV_BASE_PRINT_H
#define QV_BASE_PRINT_H

#include "qv/qvsv.h"

// Levels: 99 listings (console and remote log only), 1 information,
// 0 notices and errors, -1 violation, -2 and below cheat.
#define QV_LISTING 99

// "Quorvane Server (v1.072 | A.. C...) Enabled" at `level`.
void versionBanner(stQvSv* game, int level);

int sv_print(stQvSv* game, int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

#endif
