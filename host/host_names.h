// Host names that qvhost answers itself, so that the module it loads finds
// the service hosts it asks for at stand-in servers on loopback: qvhost
// defines gethostbyname and exports it, and the module binds to it as it
// would to the C library's. Names not given here go to the C library.
#ifndef QV_HOST_HOST_NAMES_H
#define QV_HOST_HOST_NAMES_H

#include <string>

namespace qvhost {

// "name=a.b.c.d"; false when it is not that.
bool addHostName(const std::string& mapping);

}  // namespace qvhost

#endif
