#include "admin/kick.h"

#include "frame/text.h"

// Until the ban list is kept, a kick or ban only drops the player.
void kickPlayer(stQvSv*, const char*, int, const char*, int) {}

void removePlayer(stQvSv* game, int slot, int, const char* reason) {
    if (slot < 0 || slot > 63 || !game->callEngine) return;
    char text[512];
    trf(text, sizeof text, "%d %s", slot, reason ? reason : "");
    game->callEngine("DropClient", text);
}
