#ifndef QV_BASE_CLOCK_H
#define QV_BASE_CLOCK_H

#include <stdint.h>
#include <time.h>

// localtime_r of `secs`, false when it fails. The last second's answer is
// kept: asked many times a second, localtime_r costs microseconds each, and
// the C library reads the time zone once anyway.
bool localTime(time_t secs, struct tm* out);
// Milliseconds from the local calendar; wraps, and may step back.
int32_t localClockMs();
// Never negative: a step back under 5 s is no time, a larger one a wrap.
int32_t elapsedMs(int32_t now, int32_t then);

#endif
