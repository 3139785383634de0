// Query 'V': the player broke a restriction that his client module
// enforces; logged always, a 0-minute kick while restrictions are on.
#include "admin/client_text.h"
#include "admin/kick.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "protocol/client_messages.h"
#include "protocol/query_letters.h"

namespace {

constexpr int kKickTextSize = 1025;

// From the second token to the end of the query; the first token means
// something to the client only.
const char* restrictionReason(char* text) {
    stSvTokens t;
    tokenizeArgs(&t, text, 0);
    return t.count > 1 ? t.token[1] : "";
}

}  // namespace

void clientQueryV(stQvSv* game, int slot, char* query) {
    const stSvSlot& s = sv.slots[slot];
    // Shown to every player and handed to the engine: no control bytes.
    char reason[QV_CLIENT_TEXT_MAX + 1];
    printableClientText(reason, sizeof reason, restrictionReason(query + 1), ' ');
    sv_print(game, 0, "RESTRICTION: %s (slot #%d) [%s(%s) %s] %s", s.name, slot + 1, s.guid, s.guidStatus, s.address,
             reason);
    if (sv.qv_sv_restrictions <= 0) return;
    char kickText[kKickTextSize];
    trf(kickText, sizeof kickText, "RESTRICTION: %s", reason);
    removePlayer(game, slot, 0, kickText);
}
