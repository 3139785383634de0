/*
 * Answers time and gettimeofday from one shared microsecond count while the fake clock is on; only
 * start() and advanceMicros() move it. Otherwise both calls go on to the C library.
 */
#include "fake_clock.h"

#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

namespace {

bool fake = false;
long long fakeMicros = 0;

template <class F>
F real(const char* name) {
    // RTLD_NEXT skips the definitions below; finding those again would recurse without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace benchclock {

void start(long long micros) {
    fake = true;
    fakeMicros = micros;
}
void advanceMicros(long long micros) { fakeMicros += micros; }
void stop() { fake = false; }

}  // namespace benchclock

extern "C" {
time_t time(time_t* out) {
    static auto next = real<time_t (*)(time_t*)>("time");
    if (!fake) return next(out);
    time_t t = (time_t)(fakeMicros / 1000000);
    if (out) *out = t;
    return t;
}
int gettimeofday(struct timeval* tv, void* tz) {
    static auto next = real<int (*)(struct timeval*, void*)>("gettimeofday");
    if (!fake) return next(tv, tz);
    tv->tv_sec = (time_t)(fakeMicros / 1000000);
    // 1,250,000 microseconds give tv_sec 1 and tv_usec 250000.
    tv->tv_usec = (suseconds_t)(fakeMicros % 1000000);
    return 0;
}
}
