// The two "Update" buttons: game cvars handed to the engine, and sixteen of
// the module's settings set as their console lines would set them.
#include "webtool/command_screen.h"
#include "webtool/settings_update.h"

#include <string.h>
#include <strings.h>

#include "admin/settings.h"
#include "base/text.h"
#include "webtool/web_actions.h"
#include "webtool/web_key.h"
#include "webtool/web_page.h"
#include "webtool/web_request.h"

namespace {

const char kUpdated[] = "<b><i>* UPDATED *</i></b>";

// Set in this order whatever the request's order; the last seven are on no
// page but are taken when a request carries them.
const char* const kGameCvars[] = {
    "sv_maxclients",        "g_gametype",           "g_friendlyfire",          "timelimit",
    "g_soldierchargetime",  "g_engineerchargetime", "g_medicchargetime",       "g_ltchargetime",
    "g_covertopschargetime", "g_useralliedrespawntime", "g_useraxisrespawntime",
};

// The rows of the General QV Settings Screen, in its order.
const char* const kModuleSettings[] = {
    "qv_sv_httpRefresh", "qv_sv_httpAddr",     "qv_sv_httpPort",    "qv_sv_httpMaps",
    "qv_sv_MsgPrefix",   "qv_sv_Sleep",        "qv_sv_KickLen",     "qv_sv_changePeriod",
    "qv_sv_changeMax",   "qv_sv_CvarFreq",     "qv_sv_CvarLogging", "qv_sv_CvarWalk",
    "qv_sv_CvarChangedPulse", "qv_sv_CvarUserPulse", "qv_sv_MaxDlRate", "qv_sv_MaxConDls",
};

// A field and what follows it, as much as one line of the request can give.
#define QV_FIELD_REACH 255


bool startsField(const char* request, const char* at) { return at == request || strchr("\r\n/&", at[-1]); }

// Where the value that begins at v ends. "&" and " HTTP/" end it only where
// the request still has them as separators.
const char* valueEnd(const char* v, const char* limit, bool separated) {
    const char* end = v;
    for (; end < limit && *end != '\r' && *end != '\n'; ++end) {
        if (!separated) continue;
        if (*end == '&' || (*end == ' ' && strncasecmp(end + 1, "HTTP/", 5) == 0)) break;
    }
    return end;
}

// The field's line for a console setter: at most QV_FIELD_REACH characters
// from the name on, its first "=" made a blank and the line ended at CR or
// LF, so an empty box reads as an empty value, not as the next field. The
// blank's place, or null when the name or its "=" is out of reach.
char* fieldLine(const char* request, const char* name, char* line) {
    const char* at = findFormField(request, name);
    if (!at) return nullptr;
    size_t n = strnlen(at, QV_FIELD_REACH);
    memcpy(line, at, n);
    line[n] = 0;
    char* equals = strchr(line, '=');
    if (!equals) return nullptr;
    *equals = ' ';
    equals[strcspn(equals, "\r\n")] = 0;
    return equals;
}

const stSvSetting* settingNamed(const char* name) {
    for (const stSvSetting& s : settingTable)
        if (strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

// As the console does, a setting's follow-up runs when the value changed:
// a new port closes the listener, so the next poll listens where the
// answer's form posts, or not at all at 0.
void applyModuleSetting(stQvSv* game, const char* request, const stSvSetting& s) {
    if (s.kind == SETTING_INT) {
        int32_t before = *s.number;
        webSetIntField(game, request, s.name, s.number, s.lower, s.upper);
        if (s.effect && *s.number != before) s.effect(game);
        return;
    }
    char* text = settingText(s, game);
    if (!text) return;
    char before[1025];
    trf(before, sizeof before, "%s", text);
    webSetStringField(game, request, s.name, text, s.upper);
    if (s.effect && strcmp(before, text) != 0) s.effect(game);
}

}  // namespace

void webSetGameCvarField(stQvSv* game, const char* request, const char* name, int urlEncoded) {
    const char* firstLineEnd = strchr(request, '\n');
    size_t n = strlen(name);
    for (const char* at = findFormField(request, name); at; at = findFormField(at + 1, name)) {
        if (!startsField(request, at)) continue;
        const char* limit = at + strnlen(at, QV_FIELD_REACH);
        const char* v = at + n;
        while (v < limit && *v == ' ') ++v;
        if (v >= limit || *v != '=') continue;
        ++v;
        bool inRequestLine = !firstLineEnd || at < firstLineEnd;
        const char* end = valueEnd(v, limit, urlEncoded || inRequestLine);
        size_t length = (size_t)(end - v);
        if (memchr(v, ';', length) || memchr(v, '"', length)) return;
        char text[QV_FIELD_REACH + 48];
        trf(text, sizeof text, "%s %.*s", name, (int)length, v);
        if (game->callEngine) game->callEngine("Cvar_Set", text);
        return;
    }
}

int webSetIntField(stQvSv* game, const char* request, const char* name, int* target, int min, int max) {
    char line[QV_FIELD_REACH + 1];
    if (!fieldLine(request, name, line)) return 0;
    setIntSetting(game, name, line, target, min, max);
    return 1;
}

int webSetStringField(stQvSv* game, const char* request, const char* name, char* target, int maxLen) {
    // Room for the two quotes that stand for an empty value.
    char line[QV_FIELD_REACH + 3];
    char* blank = fieldLine(request, name, line);
    if (!blank) return 0;
    if (blank[strspn(blank, " ")] == 0) strcat(blank, "\"\"");
    setStringSetting(game, name, line, target, maxLen, 0);
    return 1;
}

stSvPage* webUpdateGameSettings(stQvSv* game, stSvPage* page) {
    if (stSvPage* refused = checkWebKey(game, page)) return refused;
    for (const char* cvar : kGameCvars) webSetGameCvarField(game, page->text, cvar, page->urlEncoded);
    return buildCommandScreen(game, page, kUpdated);
}

stSvPage* webUpdateModuleSettings(stQvSv* game, stSvPage* page) {
    if (stSvPage* refused = checkWebKey(game, page)) return refused;
    for (const char* name : kModuleSettings)
        if (const stSvSetting* s = settingNamed(name)) applyModuleSetting(game, page->text, *s);
    return buildCommandScreen(game, page, kUpdated);
}
