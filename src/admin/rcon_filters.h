// Player rcon filters: command prefixes with the least power a player needs
// to run commands that begin with them, journaled in qvrcon.dat.
#ifndef QV_ADMIN_RCON_FILTERS_H
#define QV_ADMIN_RCON_FILTERS_H

#include "base/table_elements.h"
#include "qv/qvsv.h"

struct stSvCmdArgs;

// The first filter that admits a player of `power` to run `line`: its
// command begins the line (without case) and its minimum is not above the
// power. None when the request is to be ignored.
const stSvRconEntry* rconFilterFor(int power, const char* line);
// Appends one change to the rcon journal.
void appendRconJournal(int minPower, const char* command);

// QV_SV_RCON [min. power] [command]
void cmdRcon(const stSvCmdArgs& args);
// QV_SV_RLIST
void cmdRconList(const stSvCmdArgs& args);

#endif
