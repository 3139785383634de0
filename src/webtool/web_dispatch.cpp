/*
 * Turns one raw web request into the page that answers it. The request is cut to its request line
 * and body, decoded if it came URL-encoded, and searched for the fields of a table; the action of
 * the first table entry found runs and writes its page over the request in the same buffer. A
 * request without the tool's path or a known field gets the Login Screen.
 */
#include "webtool/web_actions.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"
#include "webtool/web_request.h"

namespace {

struct stSvWebRoute {
    // Kept with its "=", so that "map=" is not found in "map_restart=".
    const char* field;
    stSvPage* (*run)(stQvSv* game, stSvPage* page);
};

// Table order decides: the first field present wins wherever it stands, so
// "kickslot=" must come before "slot=".
const stSvWebRoute kRoutes[] = {
    {"plist=", [](stQvSv* g, stSvPage* p) { return sv_HTTPmenu(g, p, "plist"); }},
    {"gsettings=", [](stQvSv* g, stSvPage* p) { return sv_HTTPmenu(g, p, "gsettings"); }},
    {"cmds=", [](stQvSv* g, stSvPage* p) { return sv_HTTPmenu(g, p, "cmds"); }},
    {"qv_settings=", [](stQvSv* g, stSvPage* p) { return sv_HTTPmenu(g, p, "qv_settings"); }},
    {"updgset=", webUpdateGameSettings},
    {"updqv1=", webUpdateModuleSettings},
    {"writeqvcfg=", webWriteConfig},
    {"restartqv=", webRestart},
    {"updateqv=", webUpdate},
    {"kickslot=", [](stQvSv* g, stSvPage* p) { return sv_HTTPkickban(g, p, 0); }},
    {"banslot=", [](stQvSv* g, stSvPage* p) { return sv_HTTPkickban(g, p, 1); }},
    {"getssslot=", [](stQvSv* g, stSvPage* p) { return sv_HTTPgetss(g, p, 0); }},
    {"slot=", sv_HTTPslot},
    {"map=", sv_HTTPmap},
    {"map_restart=", [](stQvSv* g, stSvPage* p) { return webFixedCommand(g, p, "map_restart"); }},
    {"swap_teams=", [](stQvSv* g, stSvPage* p) { return webFixedCommand(g, p, "swap_teams"); }},
    {"serverinfo=", [](stQvSv* g, stSvPage* p) { return webFixedCommand(g, p, "serverinfo"); }},
    {"exec_cmd=", webConsoleLine},
};

}  // namespace

stSvPage* webAnswerRequest(stQvSv* game, stSvPage* page) {
    // A form post says so in a header, which is about to go.
    bool encoded = findFormField(page->text, "urlencode") != nullptr;
    page->length = keepRequestLineAndBody(page->text, page->length);
    page->urlEncoded = encoded;
    // Comes after the cut, so a decoded line feed cannot pass for the end of the headers.
    if (encoded && page->text[0]) urlDecodeRequest(page->text);
    const char* path = findFormField(page->text, "qvsvweb");
    if (path) {
        // The search starts behind the seven letters of the path.
        for (const stSvWebRoute& route : kRoutes)
            if (findFormField(path + 7, route.field)) return route.run(game, page);
    }
    return buildLoginScreen(game, page, "");
}
