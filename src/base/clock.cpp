#include "base/clock.h"

#include <sys/time.h>
#include <time.h>

namespace {
bool lastKnown = false;
time_t lastSecs;
struct tm lastTime;
}  // namespace

bool localTime(time_t secs, struct tm* out) {
    if (!lastKnown || secs != lastSecs) {
        if (!localtime_r(&secs, &lastTime)) {
            lastKnown = false;
            return false;
        }
        lastSecs = secs;
        lastKnown = true;
    }
    *out = lastTime;
    return true;
}

int32_t localClockMs() {
    // One reading for both: time() turns a few milliseconds after the time
    // of day, and mixed they would step back a second.
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm lt;
    if (!localTime((time_t)tv.tv_sec, &lt)) return 0;
    uint32_t v = (uint32_t)lt.tm_year * 366u + (uint32_t)lt.tm_yday;
    v = v * 24u + (uint32_t)lt.tm_hour;
    v = v * 60u + (uint32_t)lt.tm_min;
    v = v * 60u + (uint32_t)lt.tm_sec;
    v = v * 1000u + (uint32_t)(tv.tv_usec / 1000);
    return (int32_t)v;
}

int32_t elapsedMs(int32_t now, int32_t then) {
    int32_t d = (int32_t)((uint32_t)now - (uint32_t)then);
    if (d >= 0) return d;
    if (d > -5000) return 0;
    return (int32_t)((uint32_t)d + 0x80000000u);
}
