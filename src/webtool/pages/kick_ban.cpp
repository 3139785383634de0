// The "qv_sv_kick" and "qv_sv_ban" buttons of the player action form.
#include <stdio.h>

#include "admin/kick.h"
#include "webtool/pages/form_fields.h"
#include "webtool/pages/player_list_screen.h"
#include "webtool/web_actions.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"

namespace {

const int kReasonMax = 32;

stSvPage* answer(stQvSv* game, stSvPage* page, const char* message) {
    return buildPlayerListScreen(game, page, message, "", "");
}

}  // namespace

stSvPage* sv_HTTPkickban(stQvSv* game, stSvPage* page, int ban) {
    if (stSvPage* refused = checkWebKey(game, page)) return refused;
    // Every field is read before the answer overwrites the request.
    int32_t slot = 0, minutes = 0;
    char guid[33], reason[kReasonMax + 1];
    if (!formNumber(page->text, "slotnum=", &slot)) return answer(game, page, "<b><i>* Missing slotnum *</i></b>");
    if (!formGuid(page->text, "guid=", guid)) return answer(game, page, "<b><i>* Missing guid *</i></b>");
    if (!formNumber(page->text, "webkicklen=", &minutes))
        return answer(game, page, "<b><i>* Missing webkicklen *</i></b>");
    if (!formText(page->text, "webreason=", reason, sizeof reason))
        return answer(game, page, "<b><i>* Missing webreason *</i></b>");
    if (!formNamesPlayer(slot, guid)) return answer(game, page, "<b><i>* INVALID PLAYER *</i></b>");

    if (minutes < 1) minutes = 1;
    if (minutes > 60) minutes = 60;
    char player[12];
    snprintf(player, sizeof player, "%d", (int)slot);
    // The outcome is kickPlayer's to report; the page says what was asked.
    if (ban)
        kickPlayer(game, player, -1, reason, 0);
    else
        kickPlayer(game, player, minutes, reason, 1);
    return answer(game, page, "<b><i>* COMMAND ISSUED *</i></b>");
}
