// The "map" button of the Command Screen: the selector's choice run as the
// console's map command.
#include <stdint.h>
#include <stdlib.h>
#include <strings.h>

#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "base/text.h"
#include "webtool/command_screen.h"
#include "webtool/console_command.h"
#include "webtool/web_actions.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"
#include "webtool/web_request.h"

namespace {

const int kMapNameMax = 150;

// A signed decimal after optional white space; past the 32-bit range it is
// held at the nearest limit, and no digits at all give 0.
int32_t optionIndex(const char* p) {
    long long n = strtoll(p, nullptr, 10);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return (int32_t)n;
}

// The value after the field name: blanks, at most one '=', blanks.
const char* valueAfter(const char* p) {
    while (*p == ' ') ++p;
    if (*p == '=') ++p;
    while (*p == ' ') ++p;
    return p;
}

}  // namespace

stSvPage* sv_HTTPmap(stQvSv* game, stSvPage* page) {
    if (stSvPage* refused = checkWebKey(game, page)) return refused;
    static const char kField[] = "map_names";
    const char* field = findFormField(page->text, kField);
    if (!field) return buildCommandScreen(game, page, "Map Name Not Found");
    const char* value = valueAfter(field + sizeof kField - 1);
    if (strncasecmp(value, "mapno", 5) != 0) return buildCommandScreen(game, page, "No Map Chosen");
    int32_t n = optionIndex(value + 5);

    // The name comes from the table or the list the last selector was built
    // from, never from the request, so the command is never the page
    // formatted into itself.
    char name[kMapNameMax + 1];
    if (mapTable.count > 0) {
        if (n < 0 || n >= mapTable.count) return buildCommandScreen(game, page, "Invalid Map Specification");
        trf(name, sizeof name, "%s", tableGet<stSvMapLine>(mapTable, n)->text);
    } else {
        stSvTokens words;
        tokenizeArgs(&words, maplist, 0);
        if (n < 0 || n >= QV_MAP_WORDS_MAX || n >= words.count)
            return buildCommandScreen(game, page, "Map Index Error");
        tokenCopy(&words, n, name, sizeof name);
    }
    trf(page->text, QV_PAGE_SIZE, "map %s", name);
    webExecCommand(game, page);
    return page;
}
