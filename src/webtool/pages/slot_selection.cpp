// A slot button of the Player List Screen: the player it names goes into
// the player action form.
#include <stdio.h>

#include "base/state.h"
#include "webtool/pages/form_fields.h"
#include "webtool/pages/player_list_screen.h"
#include "webtool/web_actions.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"

stSvPage* sv_HTTPslot(stQvSv* game, stSvPage* page) {
    if (stSvPage* refused = checkWebKey(game, page)) return refused;
    int32_t slot = 0;
    if (!formSlotButton(page->text, &slot)) return buildPlayerListScreen(game, page, "<b><i>* Missing slot *</i></b>", "", "");
    if (!slotActionable(slot)) return buildPlayerListScreen(game, page, "<b><i>* INVALID SLOT *</i></b>", "", "");
    char number[12];
    snprintf(number, sizeof number, "%d", (int)slot);
    char guid[sizeof sv.slots[0].guid];
    snprintf(guid, sizeof guid, "%s", sv.slots[slot - 1].guid);
    return buildPlayerListScreen(game, page, "", number, guid);
}
