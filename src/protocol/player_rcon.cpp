#include <string.h>

#include "admin/rcon_filters.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "protocol/client_messages.h"
#include "protocol/message_letters.h"

namespace {

constexpr int kSayLineSize = 901;
constexpr size_t kSayPrefix = 4;  // "say "

// The command goes to the engine as one console line: a separator or a
// line break would start a second command the filters never saw.
bool oneConsoleLine(const char* command) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(command); *p; ++p)
        if (*p < 0x20 || *p == ';') return false;
    return true;
}

// Quotes would end the say text early; the name may hold separators.
void tameSayLine(char* line) {
    for (char* p = line; *p; ++p) {
        if (*p == '"') *p = '\'';
        else if (*p == ';' || *p == '\r' || *p == '\n') *p = ' ';
    }
}

}  // namespace

void clientMessageV(stQvSv* game, int slot, int, char* message) {
    const stSvSlot& s = sv.slots[slot];
    const char* command = message + 1;
    if (s.state != SLOT_OK || !oneConsoleLine(command)) return;
    if (!rconFilterFor(s.power, command)) return;
    char say[kSayLineSize];
    trf(say, sizeof say, "say QV_RCON %s from %s %s", command, guidTail(s.guid), s.name);
    tameSayLine(say);
    char shown[kSayLineSize];
    sv_print(game, 1, "%s", printableClientText(shown, sizeof shown, say + kSayPrefix));
    if (!game->callEngine) return;
    game->callEngine("Cmd_Exec", say);
    game->callEngine("Cmd_Exec", command);
}
