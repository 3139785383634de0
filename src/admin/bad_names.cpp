/*
 * Keeps the list of banned name texts and the console commands that edit and show it. An entry is
 * known by its position, which player slots also store as badNameIndex. Deleting therefore blanks
 * the text and leaves the place, so the later positions stay valid, and searching and saving pass
 * over blank entries. Commands show and take positions counted from 1, while the code counts from
 * 0.
 */
#include "admin/bad_names.h"

#include <ctype.h>
#include <string.h>

#include "admin/command_processor.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"

namespace {

// Must give null for -1: cmdBadName passes a failed search straight in.
stSvBadName* entryAt(int i) { return tableGet<stSvBadName>(badNameList, i); }

// The first live entry contained in `text`, searched from the first place.
int firstContained(const char* text) {
    for (int i = 0; i < badNameList.count; ++i) {
        const stSvBadName* e = entryAt(i);
        // strstr finds an empty text in any name, so without the first test a deleted entry would
        // match everyone.
        if (e->text[0] && strstr(text, e->text)) return i;
    }
    return -1;
}

}  // namespace

int findBadName(const char* upperName) { return firstContained(upperName); }

void writeBadNameSection(FILE* f) {
    for (int i = 0; i < badNameList.count; ++i) {
        const stSvBadName* e = entryAt(i);
        // Grace first and the text last, as cmdBadName reads them, so blanks in the text survive.
        if (e->text[0]) fprintf(f, "qv_sv_badname %d %s\r\n", (int)e->grace, e->text);
    }
}

void cmdBadName(const stSvCmdArgs& args) {
    stQvSv* game = args.game;
    int grace = digitsValue(tokenAt(args.tokens, 1));
    const char* text = restOfLine(args, 2);
    if (!text[0]) {
        sv_print(game, QV_LISTING, "Invalid (Empty) Bad Name Specified");
        return;
    }
    stSvBadName e;
    memset(&e, 0, sizeof e);
    e.grace = grace;
    // Cut to 32 characters and then put in upper case, because findBadName compares
    // case-sensitively with an upper-case name.
    trf(e.text, sizeof e.text, "%.32s", text);
    for (char* p = e.text; *p; ++p) *p = (char)toupper((unsigned char)*p);
    // A listed text that the new one contains already covers it: only the
    // grace changes, so a saved configuration can be run again harmlessly.
    if (stSvBadName* listed = entryAt(firstContained(e.text))) {
        // With "BAD" listed, adding "BADGER" only changes the grace of "BAD". The other way round
        // both are listed, as "BAD" does not contain "BADGER".
        listed->grace = grace;
        sv_print(game, 1, "Updated Bad Name: \"%s\" Grace=%d", listed->text, grace);
        return;
    }
    if (!namedTableAppend(badNameList, &e)) {
        sv_print(game, 1, "ERROR Attempting to Add Bad Name");
        return;
    }
    sv_print(game, 1, "Added Bad Name: \"%s\" Grace=%d", e.text, grace);
}

void cmdBadNameList(const stSvCmdArgs& args) {
    stQvSv* game = args.game;
    sv_print(game, QV_LISTING, "Slot: Grace Filter");
    int live = 0;
    for (int i = 0; i < badNameList.count; ++i) {
        const stSvBadName* e = entryAt(i);
        if (e->text[0]) {
            sv_print(game, QV_LISTING, "%d: %d \"%s\"", i + 1, (int)e->grace, e->text);
            ++live;
        } else {
            sv_print(game, QV_LISTING, "%d: %d *DELETED*", i + 1, (int)e->grace);
        }
    }
    sv_print(game, QV_LISTING, "End of Bad Name List (%d BadName%s)", live, live == 1 ? "" : "s");
}

void cmdBadNameDel(const stSvCmdArgs& args) {
    stQvSv* game = args.game;
    int n = digitsValue(tokenAt(args.tokens, 1));
    stSvBadName* e = entryAt(n - 1);
    if (n < 1 || !e) {
        sv_print(game, QV_LISTING, "Invalid Slot# Specified");
        return;
    }
    // Printed first, since the next step wipes the text it shows.
    sv_print(game, QV_LISTING, "BadName Deleted: %d \"%s\"", (int)e->grace, e->text);
    e->text[0] = 0;
    // Slots that point at the deleted entry let go of it: deleting number 3 resets those holding
    // 2.
    for (stSvSlot& s : sv.slots)
        if (s.state > SLOT_PRE && s.badNameIndex == n - 1) s.badNameIndex = -1;
}

void cmdBadNameEmpty(const stSvCmdArgs& args) {
    tableClear(badNameList);
    // No slot may keep naming a place that is gone.
    for (stSvSlot& s : sv.slots) s.badNameIndex = -1;
    sv_print(args.game, QV_LISTING, "Bad Name List (in Memory) has been Emptied");
}
