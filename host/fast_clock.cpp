#include "fast_clock.h"

#include <stdint.h>
#include <sys/time.h>
#include <time.h>

namespace {

int g_rate = 1;
int64_t g_startUs = 0;  // the real time the rate was set at

int64_t realUs() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// The clock starts at the real time and runs `rate` times as fast from there.
int64_t clockUs() {
    int64_t now = realUs();
    return g_rate == 1 ? now : g_startUs + (now - g_startUs) * g_rate;
}

}  // namespace

namespace qvhost {
void setClockRate(int rate) {
    g_startUs = realUs();
    g_rate = rate < 1 ? 1 : rate;
}
}  // namespace qvhost

extern "C" {

time_t time(time_t* out) {
    time_t v = (time_t)(clockUs() / 1000000);
    if (out) *out = v;
    return v;
}

int gettimeofday(struct timeval* tv, void*) {
    int64_t us = clockUs();
    // Declared never null, yet a caller may pass null all the same.
    struct timeval* volatile out = tv;
    if (out) {
        out->tv_sec = (time_t)(us / 1000000);
        out->tv_usec = (suseconds_t)(us % 1000000);
    }
    return 0;
}

}  // extern "C"
