#include "host_names.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <strings.h>

#include <map>

namespace qvhost {

namespace {

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

std::map<std::string, in_addr, NoCase>& names() {
    static std::map<std::string, in_addr, NoCase> m;
    return m;
}

}  // namespace

bool addHostName(const std::string& mapping) {
    size_t eq = mapping.find('=');
    in_addr a;
    if (eq == 0 || eq == std::string::npos || inet_pton(AF_INET, mapping.c_str() + eq + 1, &a) != 1) return false;
    names()[mapping.substr(0, eq)] = a;
    return true;
}

}  // namespace qvhost

extern "C" struct hostent* gethostbyname(const char* name) {
    auto& m = qvhost::names();
    auto it = name ? m.find(name) : m.end();
    if (it == m.end()) {
        using Real = struct hostent* (*)(const char*);
        static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "gethostbyname"));
        return real ? real(name) : nullptr;
    }
    static struct hostent he;
    static in_addr addr;
    static char* list[2];
    addr = it->second;
    he.h_name = const_cast<char*>(name);
    he.h_aliases = nullptr;
    he.h_addrtype = AF_INET;
    he.h_length = 4;
    list[0] = reinterpret_cast<char*>(&addr);
    list[1] = nullptr;
    he.h_addr_list = list;
    return &he;
}
