/*
 * Adds protected names and tags to the shared protNameList and tests names and slots against an
 * entry. Both commands run addProtected and differ in the kind they pass. protectedNameMatches
 * tells whether a name falls under an entry, holdsProtectedName whether a slot has the matching
 * registration.
 */
#include "admin/protected_names.h"

#include <string.h>
#include <strings.h>

#include "admin/command_processor.h"
#include "admin/player_lookup.h"
#include "base/print.h"
#include "base/tables.h"
#include "base/text.h"

namespace {

void addProtected(const stSvCmdArgs& args, uint8_t kind) {
    stQvSv* game = args.game;
    int id = digitsValue(tokenAt(args.tokens, 1));
    char typed[2048];
    tokenCopy(args.tokens, 2, typed, sizeof typed);
    if (!typed[0] || id <= 0) {
        sv_print(game, QV_LISTING, "Invalid ID or Match Specified");
        return;
    }
    stSvProtName e;
    memset(&e, 0, sizeof e);
    // protectedNameMatches compares stripped names, so colour codes left in the entry would keep
    // it from matching.
    trf(e.match, sizeof e.match, "%s", stripColourCodes(typed));
    e.kind = kind;
    e.id = id;
    if (namedTableAppend(protNameList, &e))
        sv_print(game, 1, "Added Protected %s: %ld \"%s\"", kind == PROT_NAME ? "Name" : "Tag", (long)e.id, e.match);
    // Names already in the game are held against the new entry too.
    sv.nameRecheck = 1;
}

}  // namespace

bool protectedNameMatches(const stSvProtName& e, const char* strippedName) {
    // Any kind but PROT_NAME is searched for as a tag: QV is found in [qv]Bob.
    if (e.kind == PROT_NAME) return strcasecmp(strippedName, e.match) == 0;
    return strcasestr(strippedName, e.match) != nullptr;
}

bool holdsProtectedName(const stSvSlot& s, const stSvProtName& e) {
    // Text and number must agree within one registration; two that each fit by half do not count.
    for (const stSvNameReg& r : s.nameReg)
        if (r.number == e.id && strcasecmp(r.name, e.match) == 0) return true;
    return false;
}

void cmdProtectName(const stSvCmdArgs& args) { addProtected(args, PROT_NAME); }
void cmdProtectTag(const stSvCmdArgs& args) { addProtected(args, PROT_TAG); }
