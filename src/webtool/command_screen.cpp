/*
 * Builds the web form for choosing a map, running commands and saving, restarting or updating.
 * buildCommandScreen writes the head and the open selector, then the tail that follows the
 * options, and only then fits the options into the space between. They come from the map table if
 * it has lines, otherwise from a word list.
 */
#include "webtool/command_screen.h"

#include <stdio.h>
#include <string.h>

#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "base/text.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"

namespace {

// False, and the page unchanged, when the option and the page's ending
// zero would not fit below the limit.
bool addOption(stSvPage* page, int limit, int number, const char* name) {
    // An ampersand takes five characters once escaped, hence five times the size of a map line.
    char shown[sizeof(stSvMapLine::text) * 5];
    htmlEscape(shown, sizeof shown, name, HTML_TEXT);
    // The form sends back a position, not a name: mapno2 is the third entry, so whoever reads it
    // must count the same list in the same order.
    return pageAddWithin(page, limit, "<option value=mapno%d>%s</option>\n", number, shown);
}

void tableOptions(stSvPage* page, int limit) {
    // Stopping at the first entry that does not fit keeps the options an unbroken run from 0, even
    // if a shorter one further on would have fitted.
    for (int i = 0; i < mapTable.count; ++i)
        if (!addOption(page, limit, i, tableGet<stSvMapLine>(mapTable, i)->text)) return;
}

void wordOptions(stSvPage* page, int limit) {
    maplist = sv.qv_sv_httpMaps[0] ? sv.qv_sv_httpMaps : defmaplist;
    // maplist is the setting's own storage: the split must leave it as it is.
    stSvTokens words;
    tokenizeArgs(&words, maplist, 0);
    for (int i = 0; i < words.count && i < QV_MAP_WORDS_MAX; ++i) {
        char word[QV_MAP_WORD_SHOWN + 1];
        tokenCopy(&words, i, word, sizeof word);
        if (!addOption(page, limit, i, word)) return;
    }
}

void afterOptions(stQvSv* game, stSvPage* page, const char* message) {
    char map[sizeof(stSvMapLine::text) * 5];
    char value[256];
    memset(value, 0, sizeof value);
    // The buffer carries the variable's name in and its value out. Without a query function the
    // name itself is shown.
    trf(value, sizeof value, "%s", "mapname");
    if (game->queryEngine) game->queryEngine(QV_Q_CVAR, value);
    // Ends the text within the buffer whatever the engine wrote, since htmlEscape reads up to the
    // zero.
    value[sizeof value - 1] = 0;
    htmlEscape(map, sizeof map, value, HTML_TEXT);

    pageAdd(page, "</select>\n");
    pageAdd(page, "\n</td></tr>\n");
    pageAdd(page,
            "<tr><td align=right><input type=submit value=\"map_restart\" name=map_restart></td><td>%s</td></tr>\n",
            map);
    pageAdd(page, "<tr><td align=right><input type=submit value=\"serverinfo\" name=serverinfo></td></tr>\n");
    pageAdd(page, "<tr><td>&nbsp</td></tr>\n");
    pageAdd(page,
            "<tr><td align=right><input type=submit value=\"To console->\" name=exec_cmd></td><td><input "
            "name=exec_cmd_text maxlength=127 size=35></td></tr>\n");
    pageAdd(page, "<tr><td>&nbsp</td></tr>\n");
    pageAdd(page, "<tr><td align=right><input type=submit value=\"qv_sv_writecfg\" name=writeqvcfg></td></tr>\n");
    pageAdd(page, "<tr><td align=right><input type=submit value=\"qv_sv_restart\" name=restartqv></td></tr>\n");
    pageAdd(page, "<tr><td align=right><input type=submit value=\"qv_sv_update\" name=updateqv></td></tr>\n");
    pageAdd(page, "</table>\n");
    httpPageFoot(page, message);
}

}  // namespace

void buildMapOptions(stSvPage* page, int limit) {
    // Keeps the last byte of the page for the ending zero, even if the caller passes a larger
    // limit.
    if (limit > QV_PAGE_SIZE - 1) limit = QV_PAGE_SIZE - 1;
    if (mapTable.count > 0)
        tableOptions(page, limit);
    else
        wordOptions(page, limit);
}

stSvPage* buildCommandScreen(stQvSv* game, stSvPage* page, const char* message) {
    // Holds 32 characters and the ending zero, matching the maxlength of the key field that it
    // fills in.
    char digest[33];
    webKeyDigest(webKeyInForce(), digest);
    httpPageHead(game, page, "Command Screen", nullptr, "");
    pageAdd(page, "<table border=0>\n");
    pageAdd(page,
            "<tr><td align=right>Web Key</td><td><input type=password name=webkey maxlength=32 size=35 "
            "value=\"%s\"></td></tr>\n",
            digest);
    pageAdd(page, "<tr><td>&nbsp</td></tr>\n");
    pageAdd(page, "<tr><td align=right><input type=submit value=\"map\" name=map></td><td>\n");
    pageAdd(page, "<select name=map_names>\n");
    pageAdd(page, "<option value=nomap>choose map here</option>\n");

    // The rest of the screen is written first and parked at the buffer's
    // end, so that a long map list can never cut away the buttons and the
    // form's end.
    int at = page->length;
    afterOptions(game, page, message);
    // The returned position is where the parked tail starts, and so the limit for the options.
    // Until pageUnparkEnd joins the two parts, text may be added only under that limit, or it
    // would overwrite the tail.
    int parked = pageParkEnd(page, at);
    buildMapOptions(page, parked);
    pageUnparkEnd(page, parked);
    return page;
}
