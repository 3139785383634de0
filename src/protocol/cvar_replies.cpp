#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "admin/cvar_ranges.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "base/text.h"
#include "protocol/client_messages.h"
#include "protocol/message_letters.h"
#include "supervision/violation_codes.h"
#include "supervision/violations.h"

namespace {

constexpr double kMargin = 1e-06;
constexpr int kLogConsole = 1;
constexpr int kLogFile = 2;
constexpr int kReplyText = 1200;
constexpr int kVersionText = 2049;
constexpr size_t kNameListMax = 1023;

// NNNNNNNN.log gives NNNNNNNN.var beside it; a path too short for a suffix
// has no cvar log.
bool cvarLogPath(char* path, int size) {
    size_t n = strnlen(sv.sessionLogPath, sizeof sv.sessionLogPath);
    if (n <= 3) return false;
    trf(path, size, "%.*svar", (int)(n - 3), sv.sessionLogPath);
    return true;
}

// The player's text is shown with its control bytes as '.', always as an
// argument: a '%' in it stays a '%'.
void logReply(stQvSv* game, int slot, const char* reply) {
    const stSvSlot& s = sv.slots[slot];
    char shown[kReplyText];
    printableClientText(shown, sizeof shown, reply);
    if (sv.qv_sv_CvarLogging & kLogConsole)
        sv_print(game, 1, "[From #%d %s(%s) %s] %s", slot + 1, guidTail(s.guid), s.guidStatus, s.name, shown);
    char path[sizeof sv.sessionLogPath + 1];
    if ((sv.qv_sv_CvarLogging & kLogFile) && cvarLogPath(path, sizeof path))
        trLog(path, "[From #%d %s(%s) %s] %s", slot + 1, guidTail(s.guid), s.guidStatus, s.name, shown);
}

void upperAscii(char* p) {
    for (; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
}

bool valuePasses(const stSvCvarRange& e, const char* value) {
    if (e.type > CVAR_LAST_NUMERIC) {
        bool found = strstr(value, e.text) != nullptr;
        return e.type == CVAR_INCLUDE ? found : !found;
    }
    // Comparisons with NaN are all false, so "nan" passes both tests.
    double v = strtod(value, nullptr);
    if (e.type == CVAR_IN) return !(v < e.lo - kMargin || v > e.hi + kMargin);
    if (e.type == CVAR_OUT) return !(v > e.lo - kMargin && v < e.hi + kMargin);
    return true;
}

// The answer moves the checks on only when it is for the entry they asked
// about; the next entry of the same name may then be the asked one too.
void noteAnswered(stSvSlot& s, int position) {
    if (position != s.cvarIndex) return;
    s.cvarIndex = position + 1 >= cvarRangeList.count ? 0 : position + 1;
    s.cvarUnanswered = 0;
    s.cvarQueryMs = localClockMs();
}

struct Verdict {
    int matched = 0;
    bool failed = false;
};

// Tokens 0 and 2 are the name and the value; the value is upper-cased in
// place when a text entry sees it. judge false: only that upper-casing.
Verdict walkRanges(stSvSlot& s, const char* name, char* value, bool judge) {
    Verdict v;
    for (int i = 0; i < cvarRangeList.count; ++i) {
        const stSvCvarRange* e = tableGet<stSvCvarRange>(cvarRangeList, i);
        if (!e || e->type == CVAR_DELETED || strcasecmp(e->name, name) != 0) continue;
        noteAnswered(s, i);
        ++v.matched;
        if (e->type > CVAR_LAST_NUMERIC) upperAscii(value);
        if (judge && !valuePasses(*e, value)) v.failed = true;
    }
    return v;
}

// A value absent from the reply reads as the empty text.
char* valueToken(stSvTokens& t) {
    static char empty[1];
    empty[0] = 0;
    return t.count > 2 ? t.token[2] : empty;
}

bool isCvarReply(const stSvTokens& t) { return tokenLength(&t, 1) == 1 && tokenAt(&t, 1)[0] == '='; }

}  // namespace

void clientMessageL(stQvSv* game, int slot, int, char* message) {
    char* reply = message + 1;
    stSvTokens t;
    tokenizeArgs(&t, reply, 1);
    if (!isCvarReply(t)) {
        restoreTokens(&t);
        return;
    }
    char* value = valueToken(t);
    Verdict v = walkRanges(sv.slots[slot], tokenAt(&t, 0), value, true);
    if (v.matched == 0) {
        restoreTokens(&t);
        logReply(game, slot, reply);
        return;
    }
    if (v.failed) {
        char name[kReplyText];
        char shown[kReplyText];
        sv_handleViolation(game, slot, VIOL_CVAR, QV_VT_CVAR, printableClientText(name, sizeof name, tokenAt(&t, 0)),
                           printableClientText(shown, sizeof shown, value));
    }
    restoreTokens(&t);
}

void clientMessageM(stQvSv* game, int slot, int, char* message) {
    char* reply = message + 1;
    stSvTokens t;
    tokenizeArgs(&t, reply, 1);
    if (!isCvarReply(t)) {
        restoreTokens(&t);
        return;
    }
    walkRanges(sv.slots[slot], tokenAt(&t, 0), valueToken(t), false);
    restoreTokens(&t);
    logReply(game, slot, reply);
}

// Names are collected whole or not at all: a cut name would be queried.
void clientMessageQ(stQvSv* game, int slot, int, char* message) {
    const char* reply = message + 1;
    stSvSlot& s = sv.slots[slot];
    size_t have = strnlen(s.cvarNameList, sizeof s.cvarNameList);
    if (sv.qv_sv_CvarWalk != 0 && have + strlen(reply) + 1 <= kNameListMax) {
        if (have) traf(s.cvarNameList, sizeof s.cvarNameList, " ");
        traf(s.cvarNameList, sizeof s.cvarNameList, "%s", reply);
    }
    logReply(game, slot, reply);
}

void clientMessageP(stQvSv* game, int slot, int, char* message) {
    char shown[kVersionText];
    printableClientText(shown, sizeof shown, message + 1);
    char text[kVersionText];
    trf(text, sizeof text, QV_VT_AUTO_UPDATE, (int)sv.agentVersion, (int)(sv.clientVersion / 1000),
        (int)(sv.clientVersion % 1000), shown);
    sv_handleViolation(game, slot, VIOL_AUTO_UPDATE, "%s", text);
}
