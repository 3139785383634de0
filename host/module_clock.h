// The clock the loaded module reads. qvhost defines time and gettimeofday
// itself and exports them, so the module binds to these; they run with the
// system's clock, moved on by whatever the console skipped. A test can so
// see what the module does a minute later without waiting the minute.
#ifndef QV_HOST_MODULE_CLOCK_H
#define QV_HOST_MODULE_CLOCK_H

#include <string>

namespace qvhost {

// "clock_skip <seconds>" moves the module's clock on and says so in
// `said`; false for any other line, which then goes to the module.
bool moduleClockCommand(const std::string& line, std::string& said);

}  // namespace qvhost

#endif
