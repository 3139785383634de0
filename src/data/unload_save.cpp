#include "data/unload_save.h"

#include "base/files.h"
#include "base/state.h"
#include "base/static_order.h"
#include "data/aliases.h"
#include "data/stats.h"

void saveAtUnload() {
    // Nothing may print from here on: the game may be tearing down its
    // console, and the session log is closed for this run.
    shuttingDown = 1;
    if (sv.game) {
        flushAliases(sv.game);
        flushStats(sv.game);
    }
    closeKeptJournals();
}

namespace {
// Built after the state object, so destroyed just before it, while the
// keyed tables still hold the records (base/static_order.h).
struct UnloadSave {
    ~UnloadSave() { saveAtUnload(); }
};
UnloadSave unloadSave QV_STATIC_ORDER(QV_ORDER_UNLOAD_SAVE);
}  // namespace
