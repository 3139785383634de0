// Commands from the reservation service: the local key entitles the sender,
// and a "CMD" runs the rest of its text as a console line of the game.
#include <strings.h>

#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "protocol/packet_kinds.h"

namespace {

constexpr int kTextAt = 4;

// Without a key set nobody is entitled.
bool keyAccepted(const stSvTokens& t) {
    return sv.qv_sv_localkey[0] && t.count > 0 && sameSecret(t.token[0], (size_t)t.length[0], sv.qv_sv_localkey);
}

}  // namespace

int reservationCommand(stQvSv* game, int, int, char* pkt) {
    stSvTokens t;
    tokenizeArgs(&t, pkt + kTextAt, 1);
    if (!keyAccepted(t)) {
        restoreTokens(&t);
        // What was offered stays out of the logs: a near miss of the key
        // (a typo, an old key) would give most of it away.
        sv_print(game, 0, "WTQ Server Packet Discarded due to incorrect Local Key [%s]", "*****");
        return 1;
    }
    if (strcasecmp(tokenAt(&t, 1), "CMD") != 0) {
        sv_print(game, 0, "WTQ Server Packet Ignored ... Unknown Packet Type [%s]", tokenAt(&t, 1));
        restoreTokens(&t);
        return 1;
    }
    // Read once the text is whole again: the command runs to its end.
    char* command = t.count > 2 ? t.token[2] : nullptr;
    restoreTokens(&t);
    if (game->callEngine) game->callEngine("Cmd_Exec", command ? command : "");
    return 1;
}
