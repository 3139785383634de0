// The actions whose screens are not built yet: each of these gives way to
// its own file under pages/ when its screen is built.
// Until then a good key gets the Login Screen asking for the key, and
// nothing is changed.
#include <string.h>

#include "webtool/web_actions.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"

namespace {

const char kKeyRequired[] = "* Web Key Required *";

stSvPage* notBuiltYet(stQvSv* game, stSvPage* page) {
    if (stSvPage* refused = checkWebKey(game, page)) return refused;
    return buildLoginScreen(game, page, kKeyRequired);
}

}  // namespace

stSvPage* sv_HTTPgetss(stQvSv* game, stSvPage* page, int) { return notBuiltYet(game, page); }
stSvPage* sv_HTTPmap(stQvSv* game, stSvPage* page) { return notBuiltYet(game, page); }
