#include "admin/cvar_queries.h"

#include "admin/argument_text.h"
#include "admin/client_text.h"
#include "admin/command_table.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"

namespace {

// The query text and the first token are both cut here.
constexpr int kQueryMax = 256;

struct QueryKind {
    char letter;
    // The first argument: its missing-argument message, or null when the
    // command takes only the optional player argument.
    const char* missing;
    // "%d Cvar Quer%s Sent" and the like, or null for no count message.
    const char* noun;
};

const QueryKind kValue = {'A', "Command Ignored: No Cvar Specified", "Cvar"};
const QueryKind kBinds = {'E', "Command Ignored: No Search Text Specified", "Bind"};
const QueryKind kCvars = {'F', "Command Ignored: No Search Text Specified", nullptr};
const QueryKind kUser = {'G', nullptr, nullptr};
const QueryKind kChanged = {'H', nullptr, nullptr};

// No player argument fits every player; one that begins with a digit is a
// slot number, anything else a part of the name.
bool chosen(int slot, const char* player, bool given) {
    if (!given) return true;
    if (player[0] >= '0' && player[0] <= '9') return digitsValue(player) == slot + 1;
    return containsNoCase(sv.slots[slot].name, player);
}

void sendQuery(const stSvCmdArgs& args, const QueryKind& kind) {
    ArgumentTokens t(argumentText(args, 1));
    int playerToken = 0;
    char first[kQueryMax] = "";
    if (kind.missing) {
        t.copy(0, first, sizeof first);
        if (!first[0]) {
            sv_print(args.game, 1, "%s", kind.missing);
            return;
        }
        playerToken = 1;
    }
    char text[kQueryMax];
    if (kind.missing)
        trf(text, sizeof text, "%c%c%s", 'B', kind.letter, first);
    else
        trf(text, sizeof text, "%c%c", 'B', kind.letter);
    bool given = t.count() > playerToken;
    const char* player = t.at(playerToken);
    int count = 0;
    for (int i = 0; i < QV_SLOTS; ++i) {
        int state = sv.slots[i].state;
        if (state < SLOT_INIT || state > SLOT_OK || !chosen(i, player, given)) continue;
        queueClientText(args.game, i, text);
        ++count;
    }
    if (kind.noun) sv_print(args.game, 1, "%d %s Quer%s Sent", count, kind.noun, count == 1 ? "y" : "ies");
}

}  // namespace

void cmdCvarVal(const stSvCmdArgs& args) { sendQuery(args, kValue); }
void cmdBindSrch(const stSvCmdArgs& args) { sendQuery(args, kBinds); }
void cmdCvarSrch(const stSvCmdArgs& args) { sendQuery(args, kCvars); }
void cmdCvarUser(const stSvCmdArgs& args) { sendQuery(args, kUser); }
void cmdCvarChanged(const stSvCmdArgs& args) { sendQuery(args, kChanged); }
