// The clock the loaded module reads. qvhost defines time and gettimeofday
// itself and exports them, so the module binds to these: they run with the
// system's clock, `rate` times as fast from the moment the rate was set and
// moved on by whatever the console skipped, so that a test sees minutes of
// the module's timers in seconds.
#ifndef QV_HOST_MODULE_CLOCK_H
#define QV_HOST_MODULE_CLOCK_H

#include <string>

namespace qvhost {

// From now on the module's clock runs `rate` times as fast as the real one
// (1: the real clock).
void setClockRate(int rate);
// From now on the module's clock stands still at the real time but for
// what stepClockMs adds: a frame loop that steps it once a frame runs on a
// simulated clock however fast the machine is.
void holdClock();
void stepClockMs(long ms);

// "clock_skip <seconds>" moves the module's clock on and says so in
// `said`; false for any other line, which then goes to the module.
bool moduleClockCommand(const std::string& line, std::string& said);

}  // namespace qvhost

#endif
