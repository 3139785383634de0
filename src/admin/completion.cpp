#include "admin/completion.h"

#include <string.h>
#include <strings.h>

#include "admin/command_table.h"
#include "admin/settings.h"
#include "base/print.h"

namespace {

// The longest name, qv_sv_CvarChangedPulse, a blank and the terminator.
constexpr int kPromisedRoom = 24;

// Walks the command table, then the named settings in their table order,
// until `visit` returns true.
template <typename Visit>
void walkCandidates(Visit visit) {
    for (int i = 0; commandTable[i].name; ++i)
        if (visit(commandTable[i].name, commandTable[i].help)) return;
    for (int place = 1; place <= QV_NAMED_SETTING_COUNT; ++place)
        if (const stSvSetting* s = namedSetting(place))
            if (visit(s->name, s->help)) return;
}

bool fits(const char* name, const char* text, size_t n) { return strlen(name) >= n && strncasecmp(name, text, n) == 0; }

// The typed part keeps its case; the rest comes in the table's spelling.
void appendRest(char* text, size_t n, int size, const char* name) {
    size_t room = (size_t)size - 1;
    for (const char* p = name + n; *p && n < room; ++p) text[n++] = *p;
    if (n < room) text[n++] = ' ';
    text[n] = 0;
}

}  // namespace

int completeCommand(stQvSv* game, char* text, int mode, int size) {
    if (!text) return 0;
    if (size <= 0) size = kPromisedRoom;
    size_t n = strnlen(text, (size_t)size);
    if (n == (size_t)size) return 0;  // not terminated within the buffer
    int found = 0;
    if (mode == COMPLETE_LIST) sv_print(game, QV_LISTING, "%s", text);
    walkCandidates([&](const char* name, const char* help) {
        if (!fits(name, text, n)) return false;
        ++found;
        if (mode == COMPLETE_IN_PLACE) {
            appendRest(text, n, size, name);
            return true;
        }
        if (mode == COMPLETE_LIST) sv_print(game, QV_LISTING, "%s %s", name, help);
        return false;
    });
    return found;
}

void completeOnConsole(stQvSv* game, char* text, int size) {
    // Some games pass the text's length rather than the buffer's; the room
    // for the longest name is promised either way.
    if (size < kPromisedRoom) size = kPromisedRoom;
    int fitting = completeCommand(game, text, COMPLETE_COUNT, size);
    if (fitting == 1)
        completeCommand(game, text, COMPLETE_IN_PLACE, size);
    else if (fitting > 1)
        completeCommand(game, text, COMPLETE_LIST, size);
}
