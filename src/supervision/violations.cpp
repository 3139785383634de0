#include "supervision/violations.h"

#include <stdarg.h>
#include <stdio.h>

#include "admin/kick.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "supervision/ban_server.h"
#include "supervision/violation_codes.h"

namespace {

constexpr int32_t kThrottleMs = 30000;
constexpr int32_t kKickHoldMs = 3600000;
constexpr int kTextSize = 4150;

// Once a connection: a report that the link could not make leaves the
// report for a later code.
int reportOnce(stQvSv* game, int slot, int code) {
    stSvSlot& s = sv.slots[slot];
    if (s.banReported) return 0;
    if (!banServerReport(game, slot, code)) return 0;
    s.banReported = 1;
    return 1;
}

// Every violation that gets past the throttle opens a new window, even one
// that is then only logged or held.
bool throttled(stSvSlot& s, const stSvViolationRules& r, int32_t now) {
    if (r.throttled && elapsedMs(now, s.violationMs) < kThrottleMs) return true;
    s.violationMs = now;
    return false;
}

// A hold that has lasted its hour ends at the first violation that meets it.
bool heldByKickHold(const stSvViolationRules& r, int32_t now) {
    if (!sv.kickHoldMs) return false;
    if (elapsedMs(now, sv.kickHoldMs) > kKickHoldMs) {
        sv.kickHoldMs = 0;
        return false;
    }
    return r.held;
}

void printViolation(stQvSv* game, int slot, int code, const stSvViolationRules& r, const char* logText) {
    const stSvSlot& s = sv.slots[slot];
    sv_print(game, r.logLevel, "VIOLATION %s#%d: %s (slot #%d) %s [%s(%s) %s]", r.name, code, s.name, slot + 1,
             logText, s.guid, s.guidStatus, s.address);
}

void kick(stQvSv* game, int slot, const stSvViolationRules& r, const char* text) {
    char target[12];
    trf(target, sizeof target, "%d", slot + 1);
    kickPlayer(game, target, r.kickMinutes, text, 0);
}

}  // namespace

int sv_handleViolation(stQvSv* game, int slot, int code, const char* fmt, ...) {
    if (slot < 0 || slot >= QV_SLOTS) return 0;
    const stSvViolationRules r = violationRules(code, sv.qv_sv_extChar, sv.qv_sv_KickLen);
    if (r.reportOnly) return reportOnce(game, slot, code);
    stSvSlot& s = sv.slots[slot];
    if (s.state > SLOT_OK || r.ignored) return 0;
    const int32_t now = localClockMs();
    if (throttled(s, r, now)) return 0;

    char text[kTextSize];
    if (fmt && fmt[0]) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(text, sizeof text, fmt, ap);
        va_end(ap);
    } else {
        trf(text, sizeof text, "Violation %s#%d", r.name, code);
    }
    printViolation(game, slot, code, r, fmt ? text : "");

    if (r.loggedOnly || heldByKickHold(r, now)) return 0;
    if (sv.kicksSuspended) {
        sv_print(game, 0, "Kicking for new violations is temporarily disabled per QV Master Servers");
        return 1;
    }
    if (r.reported) banServerReport(game, slot, code);
    kick(game, slot, r, text);
    return 1;
}
