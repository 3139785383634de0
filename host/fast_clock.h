// The wall clock as the loaded module reads it (time, gettimeofday), run
// faster than the real one so that minutes of the module's timers pass in
// seconds. qvhost exports both names, so the module binds to them.
#ifndef QV_HOST_FAST_CLOCK_H
#define QV_HOST_FAST_CLOCK_H

namespace qvhost {
// From now on the module's clock runs `rate` times as fast as the real one
// (1: the real clock).
void setClockRate(int rate);
}  // namespace qvhost

#endif
