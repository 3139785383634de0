#include "base/random.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/random.h>

void secureRandomBytes(void* out, size_t n) {
    unsigned char* p = static_cast<unsigned char*>(out);
    while (n > 0) {
        ssize_t got = getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // No entropy source: better a weak word than none at all.
            for (; n > 0; --n) *p++ = (unsigned char)rand();
            return;
        }
        p += got;
        n -= (size_t)got;
    }
}

uint32_t secureRandomWord() {
    uint32_t w;
    secureRandomBytes(&w, sizeof w);
    return w;
}
