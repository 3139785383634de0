// What the web tool's dispatch can run: the menu and the player pages, the
// Command Screen's actions and the General QV Settings Screen's. Each
// checks the web key first and leaves a whole page in the buffer.
#ifndef QV_WEBTOOL_WEB_ACTIONS_H
#define QV_WEBTOOL_WEB_ACTIONS_H

#include "qv/qvsv.h"

struct stSvPage;

stSvPage* sv_HTTPmenu(stQvSv* game, stSvPage* page, const char* screen);
stSvPage* sv_HTTPkickban(stQvSv* game, stSvPage* page, int ban);
stSvPage* sv_HTTPgetss(stQvSv* game, stSvPage* page, int flag);
stSvPage* sv_HTTPslot(stQvSv* game, stSvPage* page);
stSvPage* sv_HTTPmap(stQvSv* game, stSvPage* page);

stSvPage* webUpdateGameSettings(stQvSv* game, stSvPage* page);
stSvPage* webUpdateModuleSettings(stQvSv* game, stSvPage* page);
stSvPage* webWriteConfig(stQvSv* game, stSvPage* page);
stSvPage* webRestart(stQvSv* game, stSvPage* page);
stSvPage* webUpdate(stQvSv* game, stSvPage* page);
// One of the fixed console commands (map_restart, swap_teams, serverinfo).
stSvPage* webFixedCommand(stQvSv* game, stSvPage* page, const char* command);
stSvPage* webConsoleLine(stQvSv* game, stSvPage* page);

stSvPage* buildQvSettingsScreen(stQvSv* game, stSvPage* page, const char* message);

// The request as read: keeps its request line and body, decodes it when it
// is URL-encoded, and answers it with the page of the action it names, or
// with the Login Screen.
stSvPage* webAnswerRequest(stQvSv* game, stSvPage* page);

#endif
