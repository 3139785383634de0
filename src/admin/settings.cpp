/*
 * Holds the server's settings in one table and applies configuration lines to it. applySettingLine
 * offers a line to the entries in turn; offerLine calls the setter for the entry's kind, which
 * matches the name, fits the value to its limits, stores it and prints the result, and then the
 * entry's effect runs. A name without a value prints the present value and leaves it as it is.
 * Matching writes into the line, so callers must pass text that may be changed. Values live in sv,
 * apart from the message prefix, which is in the game record.
 */
#include "admin/settings.h"

#include <stddef.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include "base/digest.h"
#include "base/host_cache.h"
#include "base/print.h"
#include "base/state.h"

namespace {

void closeWebListener(stQvSv*) {
    // The web tool listens again on its next poll, on the port now set; the
    // same port set again (the settings screen's update) keeps the listener.
    if (httpListenSock < 0) return;
    struct sockaddr_in bound;
    socklen_t length = sizeof bound;
    // The socket stays only if all of these tests hold; a port of 0 or a failed getsockname leads
    // to the close.
    if (sv.qv_sv_httpPort != 0 && getsockname(httpListenSock, (struct sockaddr*)&bound, &length) == 0 &&
        bound.sin_family == AF_INET && ntohs(bound.sin_port) == sv.qv_sv_httpPort)
        return;
    close(httpListenSock);
    // -1 stands for no listener, so a second call returns at the top instead of closing the
    // descriptor again.
    httpListenSock = -1;
}

void recheckNames(stQvSv*) { sv.nameRecheck = 1; }

void digestLogPassword(stQvSv*) {
    // An empty password gives an empty hash instead of the digest of no text, so clearing the
    // setting clears the hash too.
    if (sv.qv_sv_LogPw[0])
        logPwDigest(sv.qv_sv_LogPw, sv.logPwHash);
    else
        sv.logPwHash[0] = 0;
}

void resolveLogAddress(stQvSv*) {
    // With qv_sv_lan set, or without an address, the former result is left in place.
    if (sv.qv_sv_lan != 0 || !sv.qv_sv_LogAddr[0]) return;
    // Emptied first, so that an earlier address does not remain if the lookup writes nothing.
    sv.logAddrIp[0] = 0;
    resolveHostCached(sv.qv_sv_LogAddr, sv.logAddrIp);
}

// Holds the table to the state object: a text field has room for its
// maximum length and the terminator.
template <size_t Size, int Max>
constexpr int textMax() {
    // A maximum of 31 needs a field of 32 bytes; any other size stops the build, because
    // copyPrintable relies on room for the terminator.
    static_assert(Size == (size_t)Max + 1, "text setting field size");
    return Max;
}

}  // namespace

// The member's name also becomes the setting's name, so the two cannot drift apart. An argument
// after the help text is the effect; without one the row ends early and the effect stays null.
#define INT(f, lo, hi, place, saved, help, ...) \
    {#f, SETTING_INT, &sv.f, nullptr, lo, hi, 0, place, help, saved, __VA_ARGS__}
#define BOOL(f, place, saved, help) {#f, SETTING_BOOL, &sv.f, nullptr, 0, 1, 0, place, help, saved}
#define TEXT(f, max, place, saved, help, ...) \
    {#f, SETTING_TEXT, nullptr, sv.f, 0, textMax<sizeof sv.f, max>(), 0, place, help, saved, __VA_ARGS__}
// Same as TEXT but for the 1, which makes setStringSetting print stars and secretSettingPrefix
// find the entry.
#define SECRET(f, max, place, saved, help, ...) \
    {#f, SETTING_TEXT, nullptr, sv.f, 0, textMax<sizeof sv.f, max>(), 1, place, help, saved, __VA_ARGS__}
// Settings compared by name alone: no help text, saved nowhere.
#define UNLISTED_INT(f, lo, hi) INT(f, lo, hi, 0, SAVED_NONE, nullptr)
#define UNLISTED_TEXT(f, max) TEXT(f, max, 0, SAVED_NONE, nullptr)
#define UNLISTED_SECRET(f, max) SECRET(f, max, 0, SAVED_NONE, nullptr)

// The place is what namedSetting looks up and need not follow the row order: 42 stands before 40.
// The number of rows must equal QV_SETTING_COUNT, since too many do not compile and too few leave
// empty entries at the end.
const stSvSetting settingTable[QV_SETTING_COUNT] = {
    // Held in the game record, so the game sees a new prefix at once.
    {"qv_sv_MsgPrefix", SETTING_TEXT, nullptr, nullptr, 0, textMax<sizeof(stQvSv::msgPrefix), 31>(), 0, 1,
     "[QV Message Prefix (default=^3Quorvane Client)]", SAVED_CFG},
    INT(qv_sv_MaxDlRate, 1, 4, 2, SAVED_CFG, "[KB/sec requested per file (default=4)]"),
    INT(qv_sv_MaxConDls, 1, 6, 3, SAVED_CFG, "[concurrent downloads (default=1)]"),
    UNLISTED_INT(qv_sv_maxConUpdates, 2, 64),
    INT(qv_sv_KickLen, 0, 60, 4, SAVED_CFG, "[minutes (default=2)]"),
    INT(qv_sv_CvarFreq, 2, 10, 5, SAVED_CFG, "[# of range checks per minute]"),
    INT(qv_sv_CvarLogging, 0, 3, 6, SAVED_CFG, "[1=Reg. Log, 2=Var Log, 3=Both, 0=Neither]"),
    INT(qv_sv_CvarWalk, 0, 4, 7, SAVED_CFG, "[0=disabled, 1-4=Walk through obtained Cvar lists]"),
    INT(qv_sv_CvarUserPulse, 10, 99, 8, SAVED_CFG, "[How often (in min.) to auto-send CvarUser command]"),
    INT(qv_sv_CvarChangedPulse, 10, 99, 9, SAVED_CFG, "[How often (in min.) to auto-send CvarChanged command]"),
    BOOL(qv_sv_CQC, 10, SAVED_CFG, "[0=No, 1=Yes (default=1)]"),
    BOOL(qv_sv_LogSync, 11, SAVED_CFG, "[0=No, 1=Yes (default=0)]"),
    INT(qv_sv_LogCeiling, 10, 999999, 12, SAVED_CFG, "[High log filename serial #]"),
    INT(qv_sv_LogNext, 1, 999999, 13, SAVED_DAT, "[Next log filename serial #]"),
    INT(qv_sv_SsFloor, 1, 999999, 14, SAVED_CFG, "[Low screenshot filename serial #]"),
    INT(qv_sv_SsCeiling, 1, 999999, 15, SAVED_CFG, "[High screenshot filename serial #]"),
    INT(qv_sv_SsNext, 0, 999999, 16, SAVED_DAT, "[Next screenshot filename serial #]"),
    TEXT(qv_sv_SsCmd, 255, 17, SAVED_CFG, "[Filename of system command to run after screenshots]"),
    INT(qv_sv_SsWidth, 10, 4096, 18, SAVED_CFG, "[Requested pixel width of remote screenshots]"),
    INT(qv_sv_SsHeight, 10, 4096, 19, SAVED_CFG, "[Requested pixel height of remote screenshots]"),
    INT(qv_sv_SsXpct, -1, 100, 20, SAVED_CFG, "[Percentage across screen for remote screenshots]"),
    INT(qv_sv_SsYpct, -1, 100, 21, SAVED_CFG, "[Percentage down screen for remote screenshots]"),
    INT(qv_sv_SsSrate, 0, 4, 22, SAVED_CFG, "[Sample Rate for remote screenshots]"),
    INT(qv_sv_SsDelay, 0, 60, 23, SAVED_CFG, "[Maximum delay client waits before capturing screenshot]"),
    TEXT(qv_sv_SsPath, 241, 24, SAVED_CFG, "[Path where remote screenshots are saved]"),
    INT(qv_sv_AutoSsFrom, 30, 300, 25, SAVED_CFG, "[Minimum # of seconds to wait before requesting next ss]"),
    INT(qv_sv_AutoSsTo, 300, 1500, 26, SAVED_CFG, "[Maximum # of seconds to wait before requesting next ss]"),
    BOOL(qv_sv_AutoSs, 27, SAVED_CFG, "[0=No, 1=Yes (default=0)]"),
    INT(qv_sv_Sleep, 20, 100, 28, SAVED_CFG, "[# of Milliseconds (default=60)]"),
    INT(qv_sv_PowerMin, 1, 1000, 29, SAVED_CFG, "[power points]"),
    INT(qv_sv_PowerDef, 0, 10, 30, SAVED_CFG, "[power points]"),
    INT(qv_sv_PowerKickLen, 0, 60, 31, SAVED_CFG, "[minutes (default=5)]"),
    INT(qv_sv_httpPort, 0, 65535, 32, SAVED_CFG, "[port #]", closeWebListener),
    TEXT(qv_sv_httpAddr, 127, 33, SAVED_CFG, "[external IP Address]"),
    INT(qv_sv_httpRefresh, 10, 999, 34, SAVED_CFG, "[seconds]"),
    SECRET(qv_sv_httpKey, 127, 35, SAVED_CFG, "[key]"),
    TEXT(qv_sv_httpMaps, 1024, 36, SAVED_CFG, "[map list (separate by spaces)]"),
    UNLISTED_TEXT(qv_sv_httpColText1, 6),
    UNLISTED_TEXT(qv_sv_httpColText2, 6),
    UNLISTED_TEXT(qv_sv_httpColBack1, 6),
    UNLISTED_TEXT(qv_sv_httpColBack2, 6),
    UNLISTED_TEXT(qv_sv_httpColLine1, 6),
    UNLISTED_TEXT(qv_sv_httpColLine2, 6),
    UNLISTED_TEXT(qv_sv_httpColMsg, 6),
    INT(qv_sv_scoreKick, -20, 0, 37, SAVED_CFG, "[minimum score (negative)]"),
    INT(qv_sv_changePeriod, 1, 999, 38, SAVED_CFG, "[seconds]"),
    INT(qv_sv_changeMax, 1, 50, 39, SAVED_CFG, "[max name changes allowed]"),
    INT(qv_sv_dupNameGrace, 0, 90, 42, SAVED_CFG, "[seconds]"),
    UNLISTED_INT(qv_sv_restrictions, 0, 1),
    UNLISTED_INT(qv_sv_special, 0, 31),
    INT(qv_sv_autoUpdBan, 0, 1, 40, SAVED_CFG, "[0=No, 1=Yes (default=0)]"),
    INT(qv_sv_extChar, 0, 1, 41, SAVED_CFG, "[0=No, 1=Yes (default=0)]", recheckNames),
    UNLISTED_INT(qv_sv_emptyname, 0, 1),
    UNLISTED_INT(qv_sv_logfloor, 1, 999999),
    UNLISTED_INT(qv_sv_minname, 0, 4),
    UNLISTED_INT(qv_sv_maxname, 0, 32),
    UNLISTED_INT(qv_sv_updategrace, 300, 1200),
    UNLISTED_INT(qv_sv_mod, 0, 3),
    UNLISTED_TEXT(qv_sv_aliasfn, 255),
    UNLISTED_INT(qv_sv_aliasautoload, 0, 1),
    UNLISTED_INT(qv_sv_aliasmax, 0, 99),
    UNLISTED_INT(qv_sv_aliasmaxenforce, 0, 1),
    UNLISTED_INT(qv_sv_md5toolfreq, 30, 300),
    UNLISTED_INT(qv_sv_debug, 0, 32767),
    UNLISTED_TEXT(qv_sv_specname, 32),
    UNLISTED_TEXT(qv_sv_lanmask, 32),
    UNLISTED_INT(qv_sv_lan, 0, 1),
    UNLISTED_SECRET(qv_sv_localkey, 32),
    UNLISTED_INT(qv_sv_resExpiry, 15, 300),
    TEXT(qv_sv_LogUser, 31, 43, SAVED_LOG_CFG, "[remote_log_username]"),
    SECRET(qv_sv_LogPw, 31, 44, SAVED_LOG_CFG, "[remote_log_password]", digestLogPassword),
    TEXT(qv_sv_LogAddr, 127, 45, SAVED_LOG_CFG, "[remote_log_address]", resolveLogAddress),
    INT(qv_sv_LogPort, 1, 65535, 46, SAVED_LOG_CFG, "[remote_log_port]"),
};

#undef INT
#undef BOOL
#undef TEXT
#undef SECRET
#undef UNLISTED_INT
#undef UNLISTED_TEXT
#undef UNLISTED_SECRET

namespace {

// Text settings trim with this one, so that setStringSetting still sees the quotes; the numeric
// setters use the next one and drop them.
bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
bool isSpaceTabOrQuote(char c) { return c == ' ' || c == '\t' || c == '"'; }

// On a match the name is terminated and the trimmed value is returned;
// otherwise null, and the line is left as it was.
char* valueAfterName(const char* name, char* line, bool (*trimmed)(char)) {
    if (!name || !line) return nullptr;
    size_t n = strlen(name);
    if (strncasecmp(line, name, n) != 0) return nullptr;
    // The name must end here: for qv_sv_lan the line "qv_sv_lanmask x" has an m at this place and
    // is left for its own entry.
    if (line[n] != 0 && line[n] != ' ') return nullptr;
    // Points at the terminator, an empty value, which the setters take as a request to show the
    // setting.
    if (line[n] == 0) return line + n;
    line[n] = 0;
    char* v = line + n + 1;
    while (trimmed(*v)) ++v;
    size_t len = strlen(v);
    while (len > 0 && trimmed(v[len - 1])) v[--len] = 0;
    return v;
}

}  // namespace

int32_t readSigned(const char* p) {
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Held at 2147483648 after each digit, so long input cannot overflow. That is one above
        // the largest int32_t, which lets the most negative value through; on the positive side
        // the excess is cut below.
        if (v > (int64_t)INT32_MAX + 1) v = (int64_t)INT32_MAX + 1;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return (int32_t)v;
}

namespace {

// Minus signs are skipped and the first other character ends the number;
// only whether it is above 0 matters, so it stops growing at 1.
int32_t readYesNo(const char* p) {
    // "-5" and "10" give 1, "00" gives 0, and "yes" gives 0 because its first letter ends the
    // loop.
    int32_t v = 0;
    for (; *p == '-' || (*p >= '0' && *p <= '9'); ++p)
        if (*p != '-' && *p != '0') v = 1;
    return v;
}

// A control byte in a setting would split the line when a configuration
// file holding it is read back, so none is kept.
void copyPrintable(char* text, int maxLength, const char* from, size_t n) {
    int len = 0;
    for (size_t i = 0; i < n && len < maxLength; ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // be dropped as control bytes.
        unsigned char c = (unsigned char)from[i];
        if (c < 0x20 || c == 0x7F) continue;
        text[len++] = (char)c;
    }
    text[len] = 0;
}

bool offerLine(stQvSv* game, const stSvSetting& s, char* line) {
    switch (s.kind) {
    case SETTING_INT:
        return setIntSetting(game, s.name, line, s.number, s.lower, s.upper);
    case SETTING_BOOL:
        return setBoolSetting(game, s.name, line, s.number);
    case SETTING_TEXT: {
        char* text = settingText(s, game);
        // The text is looked up before the line is offered, so a missing game record leaves the
        // line unchanged.
        return text && setStringSetting(game, s.name, line, text, s.upper, s.hidden);
    }
    }
    return false;
}

}  // namespace

const stSvSetting* namedSetting(int place) {
    // Unlisted settings share place 0, so it must not find the first of them.
    if (place < 1) return nullptr;
    for (const stSvSetting& s : settingTable)
        if (s.place == place) return &s;
    return nullptr;
}

char* settingText(const stSvSetting& s, stQvSv* game) {
    // Numeric entries have no text pointer either; without this test they would be given the
    // message prefix.
    if (s.kind != SETTING_TEXT) return nullptr;
    if (s.text) return s.text;
    return game ? game->msgPrefix : nullptr;
}

int setIntSetting(stQvSv* game, const char* name, char* line, int* value, int lower, int upper) {
    char* v = valueAfterName(name, line, isSpaceTabOrQuote);
    if (!v) return 0;
    if (lower > upper) {
        int t = lower;
        lower = upper;
        upper = t;
    }
    if (*v) {
        // Values out of range are moved to the nearer limit, not refused: with limits of 20 to
        // 100, 500 gives 100, and a word without digits reads as 0 and gives 20.
        int32_t n = readSigned(v);
        *value = n < lower ? lower : n > upper ? upper : n;
    }
    sv_print(game, 1, "%s = %d (%d to %d)", name, *value, lower, upper);
    return 1;
}

int setBoolSetting(stQvSv* game, const char* name, char* line, int* value) {
    char* v = valueAfterName(name, line, isSpaceTabOrQuote);
    if (!v) return 0;
    if (*v) *value = readYesNo(v);
    sv_print(game, 1, "%s = %d (0=No, 1=Yes)", name, *value);
    return 1;
}

int setStringSetting(stQvSv* game, const char* name, char* line, char* text, int maxLength, int hidden) {
    char* v = valueAfterName(name, line, isSpaceOrTab);
    if (!v) return 0;
    if (*v) {
        size_t n = strlen(v);
        // A pair of quotes is how a text is emptied, as no value at all only shows it.
        if (strcmp(v, "\"\"") == 0) {
            n = 0;
        } else if (n > 1 && v[0] == '"' && v[n - 1] == '"') {
            // Drops the outer quotes and keeps the spaces inside them; a single quote character on
            // its own fails n > 1 and is stored as text.
            ++v;
            n -= 2;
        }
        copyPrintable(text, maxLength, v, n);
    }
    sv_print(game, 1, "%s = %s", name, hidden ? "*****" : text);
    return 1;
}

int applySettingLine(stQvSv* game, char* line) {
    for (const stSvSetting& s : settingTable) {
        if (!offerLine(game, s, line)) continue;
        // Runs after the value is stored, since effects such as digestLogPassword read it from sv,
        // and also when the line only showed the value.
        if (s.effect) s.effect(game);
        return 1;
    }
    return 0;
}

const char* secretSettingPrefix(const char* line) {
    if (!line) return nullptr;
    if (*line == '"') ++line;
    // The start of the line is enough here; unlike valueAfterName, nothing tests what follows the
    // name.
    for (const stSvSetting& s : settingTable)
        if (s.hidden && strncasecmp(line, s.name, strlen(s.name)) == 0) return s.name;
    return nullptr;
}
