#ifndef QV_FRAME_EVENTS_H
#define QV_FRAME_EVENTS_H

#include "qv/qvsv.h"

extern const char kEventOverflow[];

// Appends an event; a statistics line is handled at once instead.
// Returns null, or kEventOverflow when the queue is full.
const char* queueModuleEvent(stQvSv* game, int code, int argument, int length, const char* data, int retries);

#endif
