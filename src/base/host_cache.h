#ifndef QV_BASE_HOST_CACHE_H
#define QV_BASE_HOST_CACHE_H

#include <stdint.h>

// Names the cache holds at most: a server needs a few dozen. Past it the
// oldest name that no setting or security record uses gives way.
#define QV_HOST_CACHE_MAX 256

// Dotted address of a host name or address into out (16 bytes), "" when it
// does not resolve. Every name is looked up once while it is cached;
// failures are kept too.
void resolveHostCached(const char* host, char* out);

extern "C" {
__attribute__((visibility("default"))) void gameIsDNSresolved(char* host, char* ipOut);
extern int32_t TrDnsThreadRunning;
extern int32_t TrDnsThreadExit;
}

#endif
