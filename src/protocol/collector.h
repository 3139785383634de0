// Reports to the collector: the marker, the instance header and a text.
#ifndef QV_PROTOCOL_COLLECTOR_H
#define QV_PROTOCOL_COLLECTOR_H

#include "qv/qvsv.h"

#define QV_COLLECTOR_PORT 27952
#define QV_COLLECTOR_MARKER "JIVTWHDVxwjmykku"

// The collector's dotted address, fixed when the module is built; empty
// (the default) sends nothing, so players' addresses and GUIDs leave the
// server only where the builder chose a collector.
extern const char collectorAddress[];

// 32 header bytes, a payload of at most 1468 characters and its NUL.
#define QV_COLLECTOR_BUFFER 1501

// Builds the datagram into buf and returns its length: the header and the
// payload without its NUL.
int buildCollectorDatagram(char (&buf)[QV_COLLECTOR_BUFFER], const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
void sendCollectorDatagram(stQvSv* game, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#endif
