/*
 * Appends module events to the shared array in sv, giving each its own NUL-terminated heap copy of
 * the data, while statistics lines skip the array and are processed on the spot.
 */
#include "frame/events.h"

#include <stdlib.h>
#include <string.h>

#include "base/state.h"
#include "data/stats.h"

const char kEventOverflow[] = "QV ERROR: Event Overflow";

const char* queueModuleEvent(stQvSv* game, int code, int argument, int length, const char* data, int retries) {
    // Tested before the statistics branch, so a full queue turns those lines away too, although
    // they take no entry.
    if (sv.eventCount >= QV_EVENT_MAX) return kEventOverflow;
    if (code == QV_EV_STAT) {
        sv_processStat(game, argument, length, const_cast<char*>(data), 1);
        return nullptr;
    }
    stSvEvent& e = sv.events[sv.eventCount];
    e.code = code;
    e.argument = argument;
    e.retries = retries;
    e.length = 0;
    e.data = nullptr;
    if (data) {
        int n = length > 0 ? length : 0;
        char* copy = static_cast<char*>(malloc((size_t)n + 1));
        if (copy) {
            if (n) memcpy(copy, data, (size_t)n);
            copy[n] = 0;
            e.data = copy;
            e.length = length;
        }
    }
    ++sv.eventCount;
    return nullptr;
}
