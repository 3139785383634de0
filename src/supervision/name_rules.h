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

#endif
