/*
 * Answers the clock, random and resolver calls from the file-scope variables that the testctl
 * functions set. The calls below test those variables first and hand over to the C library when no
 * override is in place. The variables are shared by the whole process and have no lock, so a test
 * sets them before other threads read them.
 */
#include "interpose.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

namespace {
bool g_fixed = false;
time_t g_sec = 0;
long g_usec = 0;
bool g_lagging = false;
time_t g_lagSec = 0;
std::function<int()> g_rand;
unsigned g_seed = 0;
std::function<std::string(const std::string&)> g_resolve;
int g_resolverCalls = 0;

// Finds the definition that follows this object's in the search order. Calling the function by its
// plain name would come straight back to the one defined here.
template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct UtcForTests {
    UtcForTests() {
        setenv("TZ", "UTC", 1);
        tzset();
        // Tests never reach the network: a name resolves only when a test says so.
        g_resolve = [](const std::string&) { return std::string(); };
    }
} utcForTests;
}  // namespace

namespace testctl {
void setClock(time_t seconds, long micros) {
    g_fixed = true;
    g_lagging = false;
    g_sec = seconds;
    g_usec = micros;
}
void lagSeconds(time_t seconds) {
    g_lagging = true;
    g_lagSec = seconds;
}
// Works in total microseconds so that a carry crosses the second: 10 s and 900000 us plus 250 ms
// gives 11 s and 150000 us. A negative step can leave a negative remainder, which borrows a
// second: from 0, -1 ms gives -1 s and 999000 us. This does not fix the clock, so without
// setClock() the readings stay real.
void advanceMs(long ms) {
    g_lagging = false;
    long long us = (long long)g_sec * 1000000LL + g_usec + (long long)ms * 1000LL;
    g_sec = (time_t)(us / 1000000LL);
    g_usec = (long)(us % 1000000LL);
    if (g_usec < 0) {
        g_usec += 1000000L;
        g_sec -= 1;
    }
}
void clearClock() {
    g_fixed = false;
    g_lagging = false;
}
bool clockFixed() { return g_fixed; }
void setRandom(std::function<int()> n) { g_rand = std::move(n); }
void clearRandom() { g_rand = nullptr; }
unsigned srandSeed() { return g_seed; }
void setResolver(std::function<std::string(const std::string&)> r) {
    g_resolve = std::move(r);
    g_resolverCalls = 0;
}
void clearResolver() {
    g_resolve = [](const std::string&) { return std::string(); };
    g_resolverCalls = 0;
}
int resolverCalls() { return g_resolverCalls; }
// The seed kept by srand() is not cleared here, so srandSeed() can still show one from an earlier
// test.
void resetAll() {
    clearClock();
    clearRandom();
    clearResolver();
}
time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = 0;
    return mktime(&t);
}
}  // namespace testctl

extern "C" {

time_t time(time_t* out) {
    time_t v;
    if (g_fixed) {
        v = g_lagging ? g_lagSec : g_sec;
    } else {
        static auto real = next<time_t (*)(time_t*)>("time");
        v = real(nullptr);
    }
    if (out) *out = v;
    return v;
}

int gettimeofday(struct timeval* tv, void* tz) {
    if (g_fixed) {
        // The C library's header declares this pointer as never null, which lets the compiler drop
        // a plain null test. Reading it back through a volatile variable keeps the test.
        struct timeval* volatile out = tv;
        if (out) {
            out->tv_sec = g_sec;
            out->tv_usec = g_usec;
        }
        return 0;
    }
    static auto real = next<int (*)(struct timeval*, void*)>("gettimeofday");
    return real(tv, tz);
}

int rand(void) {
    if (g_rand) return g_rand();
    static auto real = next<int (*)(void)>("rand");
    return real();
}

void srand(unsigned seed) {
    g_seed = seed;
    static auto real = next<void (*)(unsigned)>("srand");
    real(seed);
}

// The answer lives in static storage and the next successful call overwrites it, while h_name
// borrows the caller's string. Text from the resolver that is empty or not a dotted IPv4 address
// gives a null result, though the call is still counted.
struct hostent* gethostbyname(const char* name) {
    if (!g_resolve) {
        static auto real = next<struct hostent* (*)(const char*)>("gethostbyname");
        return real(name);
    }
    ++g_resolverCalls;
    static struct hostent he;
    static struct in_addr addr;
    static char* list[2];
    std::string a = g_resolve(name ? name : "");
    if (a.empty() || inet_pton(AF_INET, a.c_str(), &addr) != 1) return nullptr;
    he.h_name = const_cast<char*>(name);
    he.h_aliases = nullptr;
    he.h_addrtype = AF_INET;
    he.h_length = 4;
    list[0] = reinterpret_cast<char*>(&addr);
    list[1] = nullptr;
    he.h_addr_list = list;
    return &he;
}
}
