// Power players: the points that weigh a player's kick votes and admit his
// rcon requests, kept on the power list and journaled in qvpower.dat.
#ifndef QV_ADMIN_POWER_H
#define QV_ADMIN_POWER_H

#include "base/table_elements.h"
#include "qv/qvsv.h"

struct stSvCmdArgs;

// The first entry of the power list for a GUID (compared without case), or none.
stSvPowerEntry* findPowerEntry(const char* guid);
// Appends one change to the power journal.
void appendPowerJournal(int points, const char* guid, const char* name);

// qv_sv_Power [slot #] [power rating]
void cmdPower(const stSvCmdArgs& args);
// qv_sv_PowerList [guid/name filter]
void cmdPowerList(const stSvCmdArgs& args);
// qv_sv_PowerPoints [player power slot #] [points]
void cmdPowerPoints(const stSvCmdArgs& args);

#endif
