// The one place the module reaches zlib.
#ifndef QV_UPDATES_INFLATE_BUFFER_H
#define QV_UPDATES_INFLATE_BUFFER_H

#include <stdint.h>

// Inflates a zlib stream of `packedSize` bytes into `out`, which holds
// `outSize` bytes; true only when it succeeded and filled exactly
// `outSize` bytes.
bool inflateBuffer(unsigned char* out, uint32_t outSize, const unsigned char* packed, uint32_t packedSize);

#endif
