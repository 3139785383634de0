// The remaining console commands: restart and update, the kick suspension,
// a new session log, administrator texts, re-initialising the players, the
// version overrides, IP guards and the home directory.
#ifndef QV_ADMIN_OTHER_COMMANDS_H
#define QV_ADMIN_OTHER_COMMANDS_H

#include <stdint.h>

#include "admin/command_table.h"
#include "qv/qvsv.h"

// Both hold back within half a second of a scheduled-task run, so that a
// task cannot restart or update the module over and over.
void qv_sv_Restart(stQvSv* game, int32_t now);
void qv_sv_Update(stQvSv* game, int32_t now);

// Guards the start of an address (up to its port, at most 15 characters)
// against module downloads.
void addIpGuard(stQvSv* game, const char* address);

void cmdRestart(const stSvCmdArgs& args);
void cmdUpdate(const stSvCmdArgs& args);
void cmdEnableKicks(const stSvCmdArgs& args);
void cmdNewLog(const stSvCmdArgs& args);
void cmdSay(const stSvCmdArgs& args);
void cmdInit(const stSvCmdArgs& args);
void cmdSetServerVersion(const stSvCmdArgs& args);
void cmdSetClientVersion(const stSvCmdArgs& args);
void cmdSetAgentVersion(const stSvCmdArgs& args);
void cmdIpGuard(const stSvCmdArgs& args);
void cmdHomePath(const stSvCmdArgs& args);

#endif
