#include "supervision/deferred_violations.h"

#include "base/clock.h"
#include "base/state.h"
#include "supervision/violations.h"

namespace {
constexpr int32_t kDueAfterMs = 40000;
}  // namespace

bool raiseDeferredViolation(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (s.deferredCode == 0 || elapsedMs(now, s.deferredMs) <= kDueAfterMs) return false;
    // The text is the parker's and only ever an argument; an empty one
    // leaves the routine its default text.
    if (s.deferredText[0]) {
        sv_handleViolation(game, slot, s.deferredCode, "%s", s.deferredText);
    } else {
        // Empty, not NULL: the default text then also fills the log line.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
        sv_handleViolation(game, slot, s.deferredCode, "");
#pragma GCC diagnostic pop
    }
    s.deferredCode = 0;
    s.deferredText[0] = 0;
    return true;
}
