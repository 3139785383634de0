// The built-in security servers' hosts resolve to 10.9.0.1 to 10.9.0.4.
#ifndef QV_TEST_SECURITY_HOSTS_H
#define QV_TEST_SECURITY_HOSTS_H

#include <string>

#include "interpose.h"

inline void resolveSecurityHosts() {
    // Names are matched exactly, in upper case. Any other name gets an empty string, which stands
    // for a failed lookup in these tests.
    testctl::setResolver([](const std::string& name) {
        for (int i = 1; i <= 4; ++i)
            if (name == "SEC" + std::to_string(i) + ".QUORVANE.NET") return "10.9.0." + std::to_string(i);
        return std::string();
    });
}

#endif
