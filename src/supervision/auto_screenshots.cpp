#include "supervision/auto_screenshots.h"

#include <stdint.h>

#include "admin/screenshots.h"
#include "base/clock.h"
#include "base/print.h"
#include "base/random.h"
#include "base/state.h"

namespace {

constexpr int32_t kProbeEveryMs = 60000;

// The newest of the slot's request times; of equal ages the first.
int32_t newestRequest(const stSvSlot& s, int32_t now) {
    int newest = 0;
    for (int i = 1; i < 3; ++i)
        if (elapsedMs(now, s.ssRequestMs[i]) < elapsedMs(now, s.ssRequestMs[newest])) newest = i;
    return s.ssRequestMs[newest];
}

// Two halves of the span, so the delays gather near its middle.
int32_t drawDelaySec() {
    const int32_t span = sv.qv_sv_AutoSsTo - sv.qv_sv_AutoSsFrom;
    uint32_t h = (uint32_t)(span / 2 < 1 ? 1 : span / 2);
    uint32_t k = (uint32_t)(span - (int32_t)h < 1 ? 1 : span - (int32_t)h);
    const uint32_t r1 = randWord();
    const uint32_t r2 = randWord();
    return sv.qv_sv_AutoSsFrom + (int32_t)(r1 % h) + (int32_t)(r2 % k);
}

// A refused request is tried again only once the rate limits can let it
// through: sooner, every pass would only print another refusal.
void holdForRateLimits(stSvSlot& s, int slot, int32_t sinceNewestMs, int32_t now) {
    const int64_t holdMs = (int64_t)sinceNewestMs + screenshotRateLimitWaitMs(slot, now);
    const int64_t holdSec = (holdMs + 999) / 1000;
    if (holdSec > s.autoSsSec) s.autoSsSec = holdSec > INT32_MAX / 1000 ? INT32_MAX / 1000 : (int32_t)holdSec;
}

}  // namespace

void autoScreenshots(stQvSv* game, int slot, int32_t now) {
    if (sv.qv_sv_AutoSs == 0) return;
    stSvSlot& s = sv.slots[slot];
    const int32_t newest = newestRequest(s, now);
    const int32_t since = elapsedMs(now, newest);
    if (newest != 0 && (int64_t)since <= (int64_t)s.autoSsSec * 1000) return;
    const int serial = requestScreenshot(game, slot);
    s.autoSsSec = drawDelaySec();
    if (serial <= 0) {
        holdForRateLimits(s, slot, since, now);
        return;
    }
    sv_print(game, 1, "Auto Screenshot %06lu Requested from %-2d %s", (unsigned long)serial, slot + 1, s.name);
}

void screenshotProbe(stQvSv* game, int slot, int32_t now) {
    stSvSlot& s = sv.slots[slot];
    if (elapsedMs(now, s.probeMs) <= kProbeEveryMs) return;
    s.probeMs = now;
    // Not rand(): the client undoes the token with his init word, and the
    // generator's words would tell him when the checks drawn from it fall.
    const uint32_t word = secureRandomWord();
    const int serial = screenshotSerialInRange();
    queueScreenshotRequest(game, slot, screenshotToken(word, s, true), serial);
}
