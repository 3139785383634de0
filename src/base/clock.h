#ifndef QV_BASE_CLOCK_H
#define QV_BASE_CLOCK_H

#include <stdint.h>

// Milliseconds from the local calendar; wraps, and may step back.
int32_t localClockMs();
// Never negative: a step back under 5 s is no time, a larger one a wrap.
int32_t elapsedMs(int32_t now, int32_t then);

#endif
