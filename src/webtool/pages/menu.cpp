// The four menu buttons of every page's foot, and the Game Settings Screen
// that only the menu shows.
#include <string.h>

#include "webtool/command_screen.h"
#include "webtool/pages/player_list_screen.h"
#include "webtool/web_actions.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"

namespace {

struct stSvGameSetting {
    const char* cvar;
    const char* row;  // with the value, escaped, for its one %s
};

const stSvGameSetting kGameSettings[] = {
    {"sv_maxclients",
     "<tr><td>sv_maxclients</td><td><input type=number name=sv_maxclients maxlength=2 size=2 value=\"%s\"></td></tr>\n"},
    {"timelimit", "<tr><td>timelimit</td><td><input name=timelimit maxlength=2 size=2 value=\"%s\"></td></tr>\n"},
    {"g_gametype", "<tr><td>g_gametype</td><td><input name=g_gametype maxlength=2 size=2 value=\"%s\"></td></tr>\n"},
    {"g_friendlyfire",
     "<tr><td>g_friendlyfire</td><td><input name=g_friendlyfire maxlength=2 size=2 value=\"%s\"></td></tr>\n"},
};

void addGameSetting(stQvSv* game, stSvPage* page, const stSvGameSetting& setting) {
    char value[256];
    memset(value, 0, sizeof value);
    trf(value, sizeof value, "%s", setting.cvar);
    if (game->queryEngine) game->queryEngine(QV_Q_CVAR, value);
    value[sizeof value - 1] = 0;
    // A cvar's value can be set from the game's console or by a player's
    // vote: inside the attribute it must stay a value.
    char shown[sizeof value * 6];
    htmlEscape(shown, sizeof shown, value, HTML_QUOTED);
    pageAdd(page, setting.row, shown);
}

stSvPage* buildGameSettingsScreen(stQvSv* game, stSvPage* page) {
    char digest[33];
    webKeyDigest(webKeyInForce(), digest);
    httpPageHead(game, page, "Game Settings Screen", nullptr, "");
    pageAdd(page, "<table border=0>\n");
    pageAdd(page,
            "<tr><td>Web Key</td><td><input type=password name=webkey maxlength=32 size=35 value=\"%s\"></td></tr>\n",
            digest);
    pageAdd(page, "<tr><td>&nbsp</td></tr>\n");
    for (const stSvGameSetting& setting : kGameSettings) addGameSetting(game, page, setting);
    pageAdd(page, "</table>\n");
    pageAdd(page, "<br><input type=submit value=\"Update\" name=updgset>\n");
    httpPageFoot(page, "");
    return page;
}

}  // namespace

stSvPage* sv_HTTPmenu(stQvSv* game, stSvPage* page, const char* screen) {
    if (stSvPage* refused = checkWebKey(game, page)) return refused;
    if (strcmp(screen, "plist") == 0) return buildPlayerListScreen(game, page, "", "", "");
    if (strcmp(screen, "gsettings") == 0) return buildGameSettingsScreen(game, page);
    if (strcmp(screen, "cmds") == 0) return buildCommandScreen(game, page, "");
    if (strcmp(screen, "qv_settings") == 0) return buildQvSettingsScreen(game, page, "");
    return buildLoginScreen(game, page, "* Web Key Required *");
}
