// Violation codes: every violation is a signed 32-bit code whose class is
// the code divided by 10000 (truncated toward zero). The code alone decides
// how sv_handleViolation treats it; the rules live here as data.
#ifndef QV_SUPERVISION_VIOLATION_CODES_H
#define QV_SUPERVISION_VIOLATION_CODES_H

#include <stdint.h>

// The codes the module raises itself.
enum : int32_t {
    VIOL_AUTH_FAILURE = 101,
    VIOL_BADNAME = 111,
    VIOL_BADNAMES = 112,
    VIOL_NAME_SPAM = 113,
    VIOL_PROTECTED_NAME = 114,
    VIOL_DUPNAME = 115,
    VIOL_UPDATE_TIMEOUT = 118,
    VIOL_LOWSCORE = 121,
    VIOL_NOT_RESPONDING = 131,
    VIOL_SESSION_RESTARTS = 132,
    VIOL_INIT_FAILURE = 133,
    VIOL_AUTO_UPDATE = 141,
    VIOL_CVAR = 9001,
    VIOL_MD5TOOL = 9002,
    VIOL_INTEGRITY_CHECK = 10006,
    VIOL_GAME_FILE = 80023,
};

// The texts (formats) the module raises them with.
#define QV_VT_AUTH_FAILURE "General QV Client Authentication Failure - Reinstall QV if problem persists"
#define QV_VT_EMPTY_NAME "Empty Player Name Disallowed"
#define QV_VT_NAME_ALL "Player Name 'ALL' Disallowed"
#define QV_VT_NAME_SHORT "Name Too Short: Min=%d"
#define QV_VT_NAME_LONG "Name Too Long: Max=%d"
#define QV_VT_NAME_EXTENDED "Bad Name (Extended ASCII Characters)"
#define QV_VT_BAD_NAME "Bad (Disallowed) Name"
#define QV_VT_BAD_NAMES "Too Many Bad Name Warnings"
#define QV_VT_NAME_SPAM "Too Many Name Changes"
#define QV_VT_PROTECTED_NAME "Protected Name: %s"
#define QV_VT_DUPNAME "Name Stealing"
#define QV_VT_UPDATE_TIMEOUT "Time Out trying to Update QV Client"
#define QV_VT_LOWSCORE "Low Negative Score"
#define QV_VT_NOT_RESPONDING "QV Client Not Responding"
#define QV_VT_SESSION_RESTARTS "Too Many Session Restarts (%d)"
#define QV_VT_INIT_FAILURE "QV INIT FAILURE"
#define QV_VT_AUTO_UPDATE "This QV Server Requires (A%d C%d.%03d) - %s"
#define QV_VT_CVAR "Cvar %s = %s"
#define QV_VT_MD5TOOL "MD5Tool Mismatch: %s"
#define QV_VT_GAME_FILE "Game File Mismatch: %s"
#define QV_VT_INTEGRITY_CHECK "Technical Violation: Failed Quorvane Integrity Check"
#define QV_VT_POSITIVE "Positive Violation: %s"

// How sv_handleViolation treats one code, in the order of its gates.
struct stSvViolationRules {
    const char* name;  // with its trailing blank
    int32_t cls;
    bool reportOnly;   // only reported to the ban server, once a connection
    bool ignored;      // nothing logged, nothing done
    bool throttled;    // dropped within 30 s of the player's last violation
    int32_t logLevel;  // -1 sv_viol.log, -2 sv_cheat.log
    bool loggedOnly;   // never kicked
    bool held;         // waits out a kick hold
    bool reported;     // a cheat class, reported to the ban server
    int32_t kickMinutes;
};

int violationClass(int code);
const char* violationName(int code);
bool violationReportOnly(int code);
// extChar and kickLen are the settings qv_sv_extChar and qv_sv_KickLen.
stSvViolationRules violationRules(int code, int extChar, int kickLen);

#endif
