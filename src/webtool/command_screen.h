// The Command Screen: the map selector, the console commands, the console
// line and the configuration, restart and update buttons.
#ifndef QV_WEBTOOL_COMMAND_SCREEN_H
#define QV_WEBTOOL_COMMAND_SCREEN_H

#include "qv/qvsv.h"

struct stSvPage;

#define QV_MAP_WORDS_MAX 100
#define QV_MAP_WORD_SHOWN 50

// The message goes into the foot as given (our own HTML).
stSvPage* buildCommandScreen(stQvSv* game, stSvPage* page, const char* message);

// The selector's options after "nomap": the map table's lines, or else the
// words of qv_sv_httpMaps or the built-in list, which maplist is then
// pointed at. No option is added that would take the page past limit.
void buildMapOptions(stSvPage* page, int limit);

#endif
