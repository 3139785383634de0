// The module's home and base directories, from the game's fs_homepath and
// fs_basepath cvars.
#ifndef QV_BASE_HOME_DIR_H
#define QV_BASE_HOME_DIR_H

#include <stddef.h>
#include <sys/types.h>

#include "qv/qvsv.h"

// Directories that hold module files the game loads as code stay closed to others.
constexpr mode_t kDirMode = 0755;

// The game cvar's value in buf; "" when the engine has none.
void queryCvar(stQvSv* game, const char* name, char* buf, int size);
// fs_basepath's qv/ folder; false when it would not fit.
bool buildBaseDir(stQvSv* game, char* out, size_t size);
// Fills the record's homePath from fs_homepath (or the working folder).
bool buildHomePath(stQvSv* game);
// Fills the record's homePath when empty and copies missing module files
// from the base directory.
void initHomeDir(stQvSv* game);

#endif
