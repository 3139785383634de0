// Inflation of a whole zlib stream held in memory: the one door to the
// zlib that the module carries inside itself.
#ifndef QV_BASE_INFLATE_BUFFER_H
#define QV_BASE_INFLATE_BUFFER_H

#include <stdint.h>

// Inflates the stream of srcLength bytes at src into dst, which has room
// bytes. True when the stream was whole and fitted the room, *produced then
// holding its inflated length; false for a damaged or truncated stream, one
// that needs more room, or a zlib that could not get its working memory.
bool inflateBuffer(void* dst, uint32_t room, const void* src, uint32_t srcLength, uint32_t* produced);

#endif
