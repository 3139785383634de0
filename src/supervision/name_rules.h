// The rules the client-table poll applies to the name the game reports for
// each slot in use.
#ifndef QV_SUPERVISION_NAME_RULES_H
#define QV_SUPERVISION_NAME_RULES_H

#include <stdint.h>

#include "qv/qvsv.h"

// Restarts the slot's name-change period once it has run out; runs before
// the poll decides whether the slot holds a new connection.
void nameChangePeriod(int slot, int32_t now);
// The name step for a slot in use; true when a name violation ended the
// slot's work for this pass.
bool applyNameRules(stQvSv* game, int slot, const char* reportedName, bool newConnection, int32_t now);
// Removes the player when locks exist for his colour-stripped name and none
// of their GUID texts occurs in his GUID.
void nameLockCheck(stQvSv* game, int slot);
// Marks the first live bad name that the slot's name holds, or clears the mark.
void badNameCheck(int slot, int32_t now);

#endif
