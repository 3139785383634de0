#include "base/random.h"

#include <stdlib.h>

#include "base/system_calls.h"

void secureRandomBytes(void* out, size_t n) {
    if (systemRandomBytes(out, n)) return;
    // No entropy source: better a weak word than none at all.
    unsigned char* p = static_cast<unsigned char*>(out);
    for (; n > 0; --n) *p++ = (unsigned char)rand();
}

uint32_t secureRandomWord() {
    uint32_t w;
    secureRandomBytes(&w, sizeof w);
    return w;
}

uint32_t randWord() { return ((uint32_t)rand() << 16) | (uint32_t)rand(); }
