// The Player List Screen: every player in the game with the slot buttons,
// and the player action form that kicks, bans or asks for a screenshot.
#ifndef QV_WEBTOOL_PAGES_PLAYER_LIST_SCREEN_H
#define QV_WEBTOOL_PAGES_PLAYER_LIST_SCREEN_H

#include "qv/qvsv.h"

struct stSvPage;

// The message goes into the foot as given (our own HTML); slotText and
// guidText fill the form's "Slot #" and "GUID" fields.
stSvPage* buildPlayerListScreen(stQvSv* game, stSvPage* page, const char* message, const char* slotText,
                                const char* guidText);

#endif
