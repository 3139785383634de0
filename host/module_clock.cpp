#include "module_clock.h"

#include <stdint.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

namespace {

int g_rate = 1;
int64_t g_startUs = 0;  // the real time the rate was set at
int64_t g_skippedUs = 0;
bool g_held = false;
int64_t g_heldUs = 0;

int64_t realUs() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

int64_t clockUs() {
    if (g_held) return g_heldUs + g_skippedUs;
    int64_t now = realUs();
    int64_t run = g_rate == 1 ? now : g_startUs + (now - g_startUs) * g_rate;
    return run + g_skippedUs;
}

}  // namespace

namespace qvhost {

void setClockRate(int rate) {
    g_startUs = realUs();
    g_rate = rate < 1 ? 1 : rate;
    g_held = false;
}
void holdClock() {
    g_heldUs = realUs();
    g_held = true;
}
void stepClockMs(long ms) { g_heldUs += (int64_t)ms * 1000; }

bool moduleClockCommand(const std::string& line, std::string& said) {
    static const std::string kCommand = "clock_skip ";
    if (line.compare(0, kCommand.size(), kCommand) != 0) return false;
    long seconds = atol(line.c_str() + kCommand.size());
    if (seconds <= 0) {
        said = "qvhost: clock_skip takes a number of seconds above 0";
        return true;
    }
    g_skippedUs += (int64_t)seconds * 1000000;
    said = "qvhost: the module's clock skipped " + std::to_string(seconds) + " s";
    return true;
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
