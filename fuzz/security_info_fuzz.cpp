// Arbitrary security information through the parser; every record set it
// leaves must keep the limits that its readers rely on.
#include <netdb.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "base/security_record.h"
#include "base/tables.h"
#include "updates/security_info.h"

// Names never reach the network here.
extern "C" struct hostent* gethostbyname(const char*) { return nullptr; }

namespace {

void checkTable(const stSvFileCheckTable& t) {
    if (t.count < 0 || t.count > QV_FILE_CHECKS_MAX) abort();
    for (int i = 0; i < t.count; ++i) {
        if (!digestWellFormed(t.entries[i].digestA) || !digestWellFormed(t.entries[i].digestB)) abort();
        for (int j = 0; j < i; ++j)
            if (t.entries[j].version == t.entries[i].version) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    int32_t count = 0;
    static stSvSecurity set[QV_SECURITY_MAX];
    memset(set, 0, sizeof set);
    const char* error = parseSecurityInfo(&text[0], (int32_t)size, &count, set);
    bool hasNul = memchr(data, 0, size) != nullptr;
    if ((error != nullptr) != hasNul) abort();
    if (count < 0 || count > QV_SECURITY_MAX) abort();
    for (int i = 0; i < count; ++i) {
        const stSvSecurity& r = set[i];
        if (r.mirrorCount < 0 || r.mirrorCount > QV_MIRRORS_MAX) abort();
        if (strnlen(r.host, sizeof r.host) >= sizeof r.host) abort();
        for (int j = 0; j < i; ++j)
            if (set[j].id == r.id) abort();
        for (const stSvFileCheckTable* t : {&r.agentW, &r.agentL, &r.agentM, &r.clientW, &r.clientL, &r.clientM,
                                            &r.serverW, &r.serverL, &r.serverM})
            checkTable(*t);
    }
    // The host-name cache keeps every name; empty it so a long run stays small.
    tableClear(TrHostname);
    return 0;
}
