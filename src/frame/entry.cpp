// The two entry points the game calls: sb for events and control codes,
// sa once per frame.
#include <stdlib.h>
#include <string.h>

#include "admin/command_processor.h"
#include "admin/completion.h"
#include "base/clock.h"
#include "base/outbound.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "data/aliases.h"
#include "data/stats.h"
#include "frame/config_load.h"
#include "frame/events.h"
#include "frame/startup.h"
#include "protocol/message_letters.h"
#include "protocol/packet_dispatch.h"
#include "supervision/housekeeping.h"

#define QV_ENTRY extern "C" __attribute__((visibility("default")))

// Numeric answers travel in the pointer itself, so the caller must read them as integers and not
// follow them.
static const char* controlCode(stQvSv* game, int code, int length, char* data) {
    switch (code) {
    case QV_CTL_VERSION:
        return reinterpret_cast<const char*>((intptr_t)QV_VERSION);
    case QV_CTL_ISENABLED: {
        char buf[1024];
        // The buffer carries the cvar's name in and its value out. Without queryEngine it still
        // begins with 's', so the answer is 0.
        trf(buf, sizeof buf, "%s", "sv_quorvane");
        if (game->queryEngine) game->queryEngine(QV_Q_CVAR, buf);
        return reinterpret_cast<const char*>((intptr_t)(buf[0] == '1' ? 1 : 0));
    }
    case QV_CTL_ENABLE: {
        int wasEnabled = sv.enabled;
        if (game->callEngine) game->callEngine("set_sv_quorvane", "1");
        sv.enabled = 1;
        // Before the start-up the home directory is unknown; the start-up
        // loads the configuration itself.
        if (!wasEnabled && initialised) sv_loadConfig(game);
        return nullptr;
    }
    case QV_CTL_DISABLE:
        if (game->callEngine) game->callEngine("set_sv_quorvane", "0");
        return nullptr;
    case QV_CTL_COMPLETE:
        completeOnConsole(game, data, length);
        return nullptr;
    default:
        return nullptr;
    }
}

QV_ENTRY const char* sb(stQvSv* game, int code, int argument, int length, char* data, int retries) {
    if (!game) return nullptr;
    // Control codes are answered before the start-up check, so they work on a module that has not
    // started and do not start it.
    if (code > 16) return controlCode(game, code, length, data);
    if (!initialised && moduleStartUp(game) == STARTUP_FAILED) return kStartUpFailed;
    const char* failure = queueModuleEvent(game, code, argument, length, data, retries);
    if (failure) {
        sv_print(game, 0, "Error Adding QV Event: %s", failure);
        return failure;
    }
    // A zero frame time makes the next sa call with a budget of 0 or more a full one, so the
    // command need not wait for the event turn.
    if (code == QV_EV_COMMAND) sv.frameMs = 0;
    return nullptr;
}

// A result of 0 asks for another try, which an unknown code also gets until its retries run out.
static int handleEvent(stQvSv* game, const stSvEvent& e) {
    switch (e.code) {
    case QV_EV_PACKET:
        return sv_processPacket(game, e.argument, e.length, e.data);
    case QV_EV_COMMAND:
        return sv_processCmd(game, e.length, e.data, 0);
    case QV_EV_NOOP:
        return 1;
    default:
        return 0;
    }
}

// Hands the event to its handler and queues it again while its retries last.
// The re-queued record takes its own copy, so the old data goes at once.
static void runEvent(stQvSv* game, stSvEvent e) {
    // An event queued with 2 retries is handled at most three times: with 2, 1 and then 0 left.
    if (handleEvent(game, e) == 0 && e.retries > 0)
        queueModuleEvent(game, e.code, e.argument, e.length, e.data, e.retries - 1);
    free(e.data);
}

static void dispatchEvents(stQvSv* game, int budgetMs, int enabledAtStart) {
    // The count is fixed before the loop, so an event that fails and is queued again cannot keep
    // this pass running.
    int n = sv.eventCount;
    int32_t start = localClockMs();
    int done = 0;
    while (done < n) {
        if (budgetMs > 0 && elapsedMs(localClockMs(), start) >= budgetMs) break;
        stSvEvent e = sv.events[done];
        // runEvent frees the data, so the queue's own pointer to it is dropped first.
        sv.events[done].data = nullptr;
        ++done;
        runEvent(game, e);
        if (!enabledAtStart && sv.enabled) break;
    }
    // The count is read again because handlers may have queued more. With 5 events at the start, 3
    // done and 1 added, 3 remain and move to the front.
    int left = sv.eventCount - done;
    if (left > 0) memmove(sv.events, sv.events + done, (size_t)left * sizeof(stSvEvent));
    sv.eventCount = left > 0 ? left : 0;
}

static void dispatchNewest(stQvSv* game) {
    if (sv.eventCount == 0) return;
    // The count drops before the handler runs, so a retry is queued onto an array that no longer
    // includes this event.
    stSvEvent e = sv.events[--sv.eventCount];
    sv.events[sv.eventCount].data = nullptr;
    runEvent(game, e);
}

QV_ENTRY const char* sa(stQvSv* game, int budgetMs) {
    if (!game) return nullptr;
    // A negative budget runs just the last queued event, without start-up, housekeeping or the
    // outbound flush.
    if (budgetMs < 0) {
        dispatchNewest(game);
        writeDueScreenshotPages();
        return nullptr;
    }
    int32_t now = localClockMs();
    // Must be read before the next line overwrites the zero that asks for a full frame.
    bool full = sv.frameMs == 0;
    sv.frameMs = now;
    if (!initialised && moduleStartUp(game) == STARTUP_FAILED) return kStartUpFailed;
    // Taken after the start-up, so only an enable made by an event ends the dispatch early.
    int enabledAtStart = sv.enabled;
    // Calls alternate: parity 1 dispatches events, parity 0 does the housekeeping, and a full
    // frame does both.
    sv.frameParity = (sv.frameParity + 1) % 2;
    if ((sv.frameParity == 0 || full) && initialised) sv_generalHousekeeping(game);
    if (sv.frameParity == 1 || full) dispatchEvents(game, budgetMs, enabledAtStart);
    writeDueScreenshotPages();
    flushOutbound(game);
    if (game->restartPending) {
        // This repeats on each such call while the flag is set; written aliases lose their changed
        // mark, so none is appended twice.
        flushAliases(game);
        flushStats(game);
        sv_print(game, 0, "Attempting to Restart QV Server... (%s)", game->homePath);
    }
    return nullptr;
}
