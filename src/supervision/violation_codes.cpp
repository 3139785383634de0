/*
 * Turns a violation code into its log name and the rules for handling it. The class taken from the
 * number supplies the base flags; a row for the exact code can add flags and replace the name. The
 * flags are then translated into the fields of stSvViolationRules, together with the two settings
 * passed in. The tables are constant and no state is kept, so equal arguments give equal rules.
 */
#include "supervision/violation_codes.h"

#include <stddef.h>

namespace {

enum : uint32_t {
    R_IGNORED = 1u << 0,
    R_IGNORED_EXTCHAR = 1u << 1,  // names with extended characters are allowed
    R_LOGGED_ONLY = 1u << 2,
    R_KICKED = 1u << 3,  // kicked although its class is only logged
    R_KICK_ZERO = 1u << 4,  // a kick without a ban-list record
    R_NOT_HELD = 1u << 5,
    R_CHEAT = 1u << 6,  // never throttled or held, reported to the ban server
};

struct CodeRow {
    int32_t code;
    const char* name;  // NULL: the class's name
    uint32_t rules;
};

const char kComfail[] = "(COMFAIL) ";
const char kNewCode[] = "(NEW VIOLATION CODE) ";

// Codes given as plain numbers reach the module only from its peers.
const CodeRow kCodes[] = {
    {VIOL_AUTH_FAILURE, kComfail, R_KICK_ZERO},
    {102, kComfail, R_KICK_ZERO},
    {VIOL_BADNAME, "(BADNAME) ", R_NOT_HELD},
    {VIOL_BADNAMES, "(BADNAMES) ", R_NOT_HELD},
    {VIOL_NAME_SPAM, "(NAME SPAM) ", R_NOT_HELD},
    {VIOL_PROTECTED_NAME, "(PROTECTED NAME) ", R_NOT_HELD},
    {VIOL_DUPNAME, "(DUPNAME) ", 0},
    {VIOL_UPDATE_TIMEOUT, "(UPDATE TIMEOUT) ", 0},
    {VIOL_LOWSCORE, "(LOWSCORE) ", R_NOT_HELD},
    {VIOL_NOT_RESPONDING, kComfail, R_LOGGED_ONLY},
    {VIOL_SESSION_RESTARTS, kComfail, R_KICK_ZERO},
    {VIOL_INIT_FAILURE, kComfail, R_KICK_ZERO},
    {VIOL_AUTO_UPDATE, "(AUTO-UPDATE FAILURE) ", R_KICK_ZERO},
    {151, "(CORRUPT CLIENT SETTINGS) ", R_IGNORED_EXTCHAR | R_KICK_ZERO | R_NOT_HELD},
    {161, "(SPEC SCORE) ", 0},
    {VIOL_CVAR, "(CVAR) ", R_NOT_HELD},
    {VIOL_MD5TOOL, "(MD5TOOL) ", 0},
    {10002, NULL, R_IGNORED},
    {10004, NULL, R_IGNORED},
    {10008, NULL, R_IGNORED},
    {10009, NULL, R_IGNORED},
    {10010, NULL, R_IGNORED},
    {10011, NULL, R_IGNORED},
    {20000, NULL, R_IGNORED},
    {20003, NULL, R_KICKED | R_KICK_ZERO | R_NOT_HELD},
    {20004, NULL, R_KICKED},
    {20006, NULL, R_KICKED},
};

// Rows are found by position, not by a stored number: row 5 serves codes 50000 to 59999. A row
// inserted in the middle would shift every class after it.
struct ClassRow {
    const char* name;
    uint32_t rules;
};

// Classes 14 and above and every negative class are new codes: named as
// such, and treated like class 14 or class 0.
const ClassRow kClasses[] = {
    {"(INVALID VIOLATION CODE) ", 0},
    {"(QV INTEGRITY) ", R_LOGGED_ONLY},
    {"(GAME INTEGRITY) ", R_LOGGED_ONLY},
    {kNewCode, 0},
    {kNewCode, 0},
    {"(AIMBOT) ", R_CHEAT},
    {"(WALLHACK) ", R_CHEAT},
    {"(MULTIHACK) ", R_CHEAT},
    {"(GAMEHACK) ", R_CHEAT},
    {"(VIDEO DRIVER HACK) ", R_CHEAT},
    {"(SPEEDHACK) ", R_CHEAT},
    {"(AUTOFIRE) ", R_CHEAT},
    {"(GAME HOOK) ", R_CHEAT},
    {"(QV HACK) ", R_CHEAT},
};
const int kClassCount = (int)(sizeof kClasses / sizeof kClasses[0]);
const ClassRow kLaterClass = {kNewCode, R_CHEAT};
const ClassRow kNegativeClass = {kNewCode, 0};

const CodeRow* codeRow(int code) {
    for (const CodeRow& row : kCodes)
        if (row.code == code) return &row;
    return NULL;
}

const ClassRow& classRow(int cls) {
    if (cls < 0) return kNegativeClass;
    return cls < kClassCount ? kClasses[cls] : kLaterClass;
}

}  // namespace

// Truncation puts -9999 in class 0 beside 101; the first negative class starts at -10000.
int violationClass(int code) { return code / 10000; }

// Looks at the hundreds digit: 50900 to 50999 are report-only, while 9001 has a 0 there. A
// negative code never matches, as its remainder is not positive.
bool violationReportOnly(int code) { return (code / 100) % 10 == 9; }

const char* violationName(int code) {
    // Both a missing row and a row without a name fall back on the class: 10006 and 10002 are each
    // "(QV INTEGRITY) ".
    const CodeRow* row = codeRow(code);
    if (row && row->name) return row->name;
    return classRow(violationClass(code)).name;
}

stSvViolationRules violationRules(int code, int extChar, int kickLen) {
    const int cls = violationClass(code);
    const CodeRow* row = codeRow(code);
    uint32_t rules = classRow(cls).rules;
    if (row) {
        rules |= row->rules;
        // A row can otherwise only add flags; this is the one case where it takes a class flag
        // away. Code 20004 gets R_LOGGED_ONLY from class 2 and loses it through its own R_KICKED,
        // while 20001 has no row and stays logged only.
        if (rules & R_KICKED) rules &= ~(uint32_t)R_LOGGED_ONLY;
    }
    stSvViolationRules r;
    r.name = violationName(code);
    r.cls = cls;
    r.reportOnly = violationReportOnly(code);
    r.ignored = (rules & R_IGNORED) || ((rules & R_IGNORED_EXTCHAR) && extChar == 1);
    const bool cheat = (rules & R_CHEAT) != 0;
    r.throttled = !cheat;
    // 10000 itself is the one class-1 code that is no cheat.
    r.logLevel = code > 10000 ? -2 : -1;
    r.loggedOnly = (rules & R_LOGGED_ONLY) != 0;
    r.held = !cheat && !(rules & R_NOT_HELD);
    r.reported = cheat;
    // R_KICK_ZERO wins over the setting, and a negative setting counts as 0. With kickLen 10, code
    // 101 gives 0 minutes and 115 gives 10.
    r.kickMinutes = (rules & R_KICK_ZERO) || kickLen < 0 ? 0 : kickLen;
    return r;
}
