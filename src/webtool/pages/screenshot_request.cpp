// The "qv_sv_getss" button of the player action form.
#include "admin/screenshots.h"
#include "webtool/pages/form_fields.h"
#include "webtool/pages/player_list_screen.h"
#include "webtool/web_actions.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"

namespace {

stSvPage* answer(stQvSv* game, stSvPage* page, const char* message) {
    return buildPlayerListScreen(game, page, message, "", "");
}

}  // namespace

stSvPage* sv_HTTPgetss(stQvSv* game, stSvPage* page, int) {
    if (stSvPage* refused = checkWebKey(game, page)) return refused;
    // Both fields are read before the answer overwrites the request.
    int32_t slot = 0;
    char guid[33];
    if (!formNumber(page->text, "slotnum=", &slot)) return answer(game, page, "<b><i>* Missing slotnum *</i></b>");
    if (!formGuid(page->text, "guid=", guid)) return answer(game, page, "<b><i>* Missing guid *</i></b>");
    if (!formNamesPlayer(slot, guid)) return answer(game, page, "<b><i>* INVALID PLAYER *</i></b>");

    // A rate limit's refusal shows on the console only, as for qv_sv_GetSs;
    // the page is built after the request so its SS column counts it.
    reportScreenshotCount(game, requestScreenshotReported(game, slot - 1) ? 1 : 0);
    return answer(game, page, "<b><i>* COMMAND ISSUED *</i></b>");
}
