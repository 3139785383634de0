#include "supervision/ban_masks.h"

#include "admin/ban_list.h"
#include "admin/client_text.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"

bool banMaskKick(stQvSv* game, int slot, const char* reportedName) {
    if (banList.count < 1 || slot < 0 || slot >= QV_SLOTS) return false;
    stSvSlot& s = sv.slots[slot];
    int i = banMaskFor(s.address);
    if (i < 0) return false;
    queueClientText(game, slot, "T");
    char text[128];
    trf(text, sizeof text, "%d Your IP Address or Subnet has been banned from this server by Quorvane Admin", slot);
    if (game->callEngine) game->callEngine("DropClient", text);
    sv_print(game, 1, "Ban Mask Kicked %d (#%d:%s) %s %s", slot + 1, i + 1, banList.bans[i].key + 4, s.address,
             s.name[0] ? s.name : reportedName ? reportedName : "");
    // The game still lists the player until it has dropped him, so each
    // poll until then meets a new connection and repeats the kick.
    resetSlot(s);
    return true;
}
