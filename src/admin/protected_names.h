// Protected names and tags: names, and texts within names, that only a
// player holding a name registration with the entry's number may use.
#ifndef QV_ADMIN_PROTECTED_NAMES_H
#define QV_ADMIN_PROTECTED_NAMES_H

#include "base/state.h"
#include "base/table_elements.h"

struct stSvCmdArgs;

enum { PROT_NAME = 0, PROT_TAG = 1 };

// Whether a colour-stripped name falls under the entry: equal to a name
// entry, or holding a tag entry's text, both without case.
bool protectedNameMatches(const stSvProtName& e, const char* strippedName);
// Whether the slot holds a registration of the entry's text and number.
bool holdsProtectedName(const stSvSlot& s, const stSvProtName& e);

// QV_SV_PROTECTNAME [id] [name]
void cmdProtectName(const stSvCmdArgs& args);
// QV_SV_PROTECTTAG [id] [tag]
void cmdProtectTag(const stSvCmdArgs& args);

#endif
