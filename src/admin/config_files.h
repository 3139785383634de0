// Configuration files: command scripts under the home directory.
#ifndef QV_ADMIN_CONFIG_FILES_H
#define QV_ADMIN_CONFIG_FILES_H

#include "qv/qvsv.h"

// Runs every line of home directory + name through the command processor at
// depth + 1; an empty name runs qvsv.cfg. A depth above 4 is refused.
void loadConfigFile(stQvSv* game, char* name, int depth, int reportMissing);

// Saves the settings and lists; an empty name writes qvsv.cfg and qvsvlog.cfg.
void writeConfigFile(stQvSv* game, const char* name);

struct stSvCmdArgs;
void cmdWriteCfg(const stSvCmdArgs& args);

#endif
