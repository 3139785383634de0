/*
 * Formats a report behind a 32-byte header and, if a collector address is set, queues it as one
 * datagram. Building and sending both go through vbuild(), so the layout is the same either way.
 */
#include "protocol/collector.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "base/outbound.h"
#include "base/state.h"

namespace {

constexpr int kHeader = 32;
constexpr int kPayloadBound = 1469;
// The payload's bound must lie inside the buffer, its NUL included.
static_assert(kHeader + kPayloadBound <= QV_COLLECTOR_BUFFER, "collector payload bound");

int vbuild(char (&buf)[QV_COLLECTOR_BUFFER], const char* fmt, va_list ap) {
    memset(buf, 0, sizeof buf);
    memcpy(buf, QV_COLLECTOR_MARKER, 16);
    memcpy(buf + 16, sv.instanceHeader, 16);
    vsnprintf(buf + kHeader, kPayloadBound, fmt, ap);
    // A longer text is cut to 1468 characters, so the length comes from the buffer and not from
    // vsnprintf, which returns the uncut one.
    return kHeader + (int)strlen(buf + kHeader);
}

}  // namespace

int buildCollectorDatagram(char (&buf)[QV_COLLECTOR_BUFFER], const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vbuild(buf, fmt, ap);
    va_end(ap);
    return n;
}

void sendCollectorDatagram(stQvSv* game, const char* fmt, ...) {
    if (!collectorAddress[0]) return;
    char buf[QV_COLLECTOR_BUFFER];
    va_list ap;
    va_start(ap, fmt);
    int n = vbuild(buf, fmt, ap);
    va_end(ap);
    queueOutboundPacket(game, collectorAddress, QV_COLLECTOR_PORT, buf, n);
}
