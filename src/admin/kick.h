// Kicking, banning and removing players.
#ifndef QV_ADMIN_KICK_H
#define QV_ADMIN_KICK_H

#include "qv/qvsv.h"

// Minutes 0 or more: a kick (above 0 entered in the ban list); negative: a
// ban. The reason may carry a private note after "|" that only the ban list
// keeps. No result: every outcome is printed.
void kickPlayer(stQvSv* game, const char* target, int minutes, const char* reason, int adminDecision);
// Slot 0..63; minutes 0 or more give the timed texts, negative the permanent
// ones; the reason is shown as given. The ban list is not touched.
void removePlayer(stQvSv* game, int slot, int minutes, const char* reason);

struct stSvCmdArgs;
void cmdKick(const stSvCmdArgs& args);
void cmdBan(const stSvCmdArgs& args);

#endif
