#include "updates/inflate_buffer.h"

#include <zlib.h>

// Bound weakly: the module must not need libz.so at load, and until zlib is
// built into it a module without it reports every packed file as failed
// rather than refusing to load.
extern "C" int uncompress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen) __attribute__((weak));

bool inflateBuffer(unsigned char* out, uint32_t outSize, const unsigned char* packed, uint32_t packedSize) {
    if (!uncompress || !out || !packed) return false;
    uLongf length = outSize;
    int rc = uncompress(out, &length, packed, packedSize);
    return rc == Z_OK && length == outSize;
}
