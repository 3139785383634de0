// The test executable defines time, gettimeofday, rand, srand and
// gethostbyname itself, so that both the linked code and a loaded module
// read the clock, the random generator and the resolver set here. By
// default the clock and the generator pass through to the C library, and
// no name resolves: tests never reach the network.
#ifndef QV_TEST_INTERPOSE_H
#define QV_TEST_INTERPOSE_H

#include <stdint.h>
#include <time.h>

#include <functional>
#include <string>

namespace testctl {

// Fixes the clock at a second and a microsecond; the two readings that the
// module takes (calendar seconds and time of day) come from here.
void setClock(time_t seconds, long micros);
// time() answers `seconds` until the clock is set or moved again, while the
// time of day keeps its own: the C library's time() reads a coarse clock
// that turns a few milliseconds after the second has.
void lagSeconds(time_t seconds);
void advanceMs(long ms);
void clearClock();
bool clockFixed();

// A fixed sequence for rand(); after its end rand() repeats the last value.
void setRandom(std::function<int()> next);
void clearRandom();
unsigned srandSeed();

// A resolver of our own: returns the dotted address or "" for "not found".
// clearResolver() goes back to resolving nothing.
void setResolver(std::function<std::string(const std::string&)> resolve);
void clearResolver();
int resolverCalls();

void resetAll();

// A local calendar time in seconds, in the TZ the tests run in (UTC).
time_t localTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace testctl

#endif
