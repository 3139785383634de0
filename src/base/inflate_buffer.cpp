/*
 * Calls zlib's uncompress once, one variable carrying the room in and the inflated length out;
 * failure leaves *produced untouched.
 */
#include "base/inflate_buffer.h"

#include <zlib.h>

bool inflateBuffer(void* dst, uint32_t room, const void* src, uint32_t srcLength, uint32_t* produced) {
    uLongf length = room;
    int rc = uncompress(static_cast<Bytef*>(dst), &length, static_cast<const Bytef*>(src), srcLength);
    if (rc != Z_OK) return false;
    if (produced) *produced = (uint32_t)length;
    return true;
}
