/*
 * Keeps the command prefixes that players may use and the least power for each. cmdRcon puts an
 * entry into the shared rconList and journals it, cmdRconList prints the list, and rconFilterFor
 * searches it in order for an entry that admits a given line and power.
 */
#include "admin/rcon_filters.h"

#include <string.h>
#include <strings.h>

#include "admin/command_processor.h"
#include "admin/journal_field.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"

const stSvRconEntry* rconFilterFor(int power, const char* line) {
    for (int i = 0; i < rconList.count; ++i) {
        const stSvRconEntry* r = tableGet<stSvRconEntry>(rconList, i);
        // A prefix whose minimum is too high does not end the search: with "map" at 50 before
        // "map_restart" at 10, a power of 20 gets "map_restart" through the second entry.
        if (strncasecmp(line, r->command, strlen(r->command)) == 0 && r->minPower <= power) return r;
    }
    return nullptr;
}

void appendRconJournal(int minPower, const char* command) {
    char field[80];
    journalField(command, field, sizeof field);
    appendJournal(JOURNAL_RCON, homeFilePath("qvrcon.dat"), "%ld %s", (long)minPower, field);
}

void cmdRcon(const stSvCmdArgs& args) {
    stQvSv* game = args.game;
    int minPower = digitsValue(tokenAt(args.tokens, 1));
    const char* command = restOfLine(args, 2);
    if (minPower <= 0 || !command[0]) {
        sv_print(game, 1, "Invalid parameters: %ld %s", (long)minPower, command);
        return;
    }
    stSvRconEntry e;
    memset(&e, 0, sizeof e);
    e.minPower = minPower;
    // The command is cut to 32 characters; the message and the journal use this copy, so they show
    // what was given to the list.
    trf(e.command, sizeof e.command, "%.32s", command);
    int outcome = tableAddOrUpdate(rconList, &e);
    if (outcome == TABLE_GROW_FAILED) {
        sv_print(game, QV_LISTING, "Rcon Record NOT Added successfully");
        return;
    }
    sv_print(game, QV_LISTING, outcome == TABLE_APPENDED ? "Rcon Record Added for %s" : "Rcon Record Updated for %s",
             e.command);
    // An outcome that changed nothing adds no journal line.
    if (outcome == TABLE_APPENDED || outcome == TABLE_CHANGED) appendRconJournal(e.minPower, e.command);
}

void cmdRconList(const stSvCmdArgs& args) {
    stQvSv* game = args.game;
    sv_print(game, QV_LISTING, "QV Rcon Commands: [slot #] [Min. Power] [command]");
    for (int i = 0; i < rconList.count; ++i) {
        const stSvRconEntry* r = tableGet<stSvRconEntry>(rconList, i);
        sv_print(game, QV_LISTING, "%d [%3ld] %s", i + 1, (long)r->minPower, r->command);
    }
    int n = rconList.count;
    sv_print(game, QV_LISTING, "End of QV Rcon List (%d Command%s)", n, n == 1 ? "" : "s");
}
