// The rules the client-table poll applies to the name the game reports for
// each slot in use.
#ifndef QV_SUPERVISION_NAME_RULES_H
#define QV_SUPERVISION_NAME_RULES_H

#include <stdint.h>

#include "qv/qvsv.h"

struct stSvSlot;
struct stSvBadName;

// Restarts the slot's name-change period once it has run out; runs before
// the poll decides whether the slot holds a new connection.
void nameChangePeriod(int slot, int32_t now);
// The name step for a slot in use: the change count and "BI" for a rename,
// the empty, "ALL" and length rules, the name lock, duplicates, the
// spectator prefix at a connection, and within 30 s of a change (or on a
// recheck) the bad-name, extended-character and protected-name checks.
// True when an empty, "ALL", length or name-stealing violation ended the
// slot's work for this pass.
bool applyNameRules(stQvSv* game, int slot, const char* reportedName, bool newConnection, int32_t now);
// Removes the player when locks exist for his colour-stripped name and none
// of their GUID texts is his whole GUID or its last digits; true when it did.
bool nameLockCheck(stQvSv* game, int slot);
// Whether the slot's duplicate-name mark still holds: another player in use
// has the name and it is not the slot's own (locked to his GUID, or his
// confirmed registration).
bool duplicateStands(int slot);
// Marks the first live bad name that the slot's name holds, or clears the mark.
void badNameCheck(int slot, int32_t now);
// The bad-name entry the slot's hit names; null when there is no hit or the
// list no longer reaches it.
const stSvBadName* badNameEntry(const stSvSlot& s);
// Whether the colour-stripped name begins with qv_sv_specname, without case.
bool hasSpectatorPrefix(const char* name);
// The module's spectator: state SPEC, confirmed, no GUID, published so.
void makeSpectator(stQvSv* game, int slot);

#endif
