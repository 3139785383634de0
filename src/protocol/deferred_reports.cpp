#include <limits.h>
#include <stdlib.h>

#include "base/clock.h"
#include "base/state.h"
#include "protocol/message_letters.h"

namespace {

// Back-dated by up to this much, so that the raise comes 10 to 40 s later
// and the client cannot tell which report it was from the timing.
constexpr int kBackdateMs = 30000;

// Both builds read the same code, whatever the width of long.
int32_t reportedCode(const char* text) {
    long v = strtol(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

}  // namespace

// A report waits for the per-player chores; one already parked is never
// replaced or delayed.
void parkViolation(int slot, int32_t code) {
    stSvSlot& s = sv.slots[slot];
    if (s.deferredCode != 0) return;
    s.deferredMs = (int32_t)((uint32_t)localClockMs() - (uint32_t)(rand() % kBackdateMs));
    s.deferredCode = code;
    s.deferredText[0] = 0;
}

void clientMessageT(stQvSv*, int slot, int, char* message) { parkViolation(slot, reportedCode(message + 1)); }
