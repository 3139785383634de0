#include "module_clock.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

namespace {

long long skippedMicros = 0;

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {
time_t time(time_t* out) {
    static auto next = real<int (*)(struct timeval*, void*)>("gettimeofday");
    struct timeval tv;
    next(&tv, nullptr);
    time_t t = (time_t)(tv.tv_sec + skippedMicros / 1000000);
    if (out) *out = t;
    return t;
}
int gettimeofday(struct timeval* tv, void* tz) {
    static auto next = real<int (*)(struct timeval*, void*)>("gettimeofday");
    int r = next(tv, tz);
    if (r != 0) return r;
    long long micros = (long long)tv->tv_sec * 1000000 + tv->tv_usec + skippedMicros;
    tv->tv_sec = (time_t)(micros / 1000000);
    tv->tv_usec = (suseconds_t)(micros % 1000000);
    return 0;
}
}

namespace qvhost {

bool moduleClockCommand(const std::string& line, std::string& said) {
    static const std::string kCommand = "clock_skip ";
    if (line.compare(0, kCommand.size(), kCommand) != 0) return false;
    long seconds = atol(line.c_str() + kCommand.size());
    if (seconds <= 0) {
        said = "qvhost: clock_skip takes a number of seconds above 0";
        return true;
    }
    skippedMicros += (long long)seconds * 1000000;
    said = "qvhost: the module's clock skipped " + std::to_string(seconds) + " s";
    return true;
}

}  // namespace qvhost
