// One housekeeping pass over a full server in steady state: 64 players
// connected, every one already seen. Reports the cost of a pass and how many
// heap allocations a pass makes (there should be none).
#include <benchmark/benchmark.h>
#include <stddef.h>

#include <string>

#include "alloc_counter.h"
#include "base/state.h"
#include "engine.h"
#include "supervision/housekeeping.h"

namespace {

void BM_HousekeepingPass(benchmark::State& state) {
    const int players = (int)state.range(0);
    qvhost::Engine engine;
    engine.keepRecords = false;
    engine.slotCount = 64;
    engine.setCvar("version", "bench");
    for (int i = 0; i < players; ++i) {
        char guid[33];
        snprintf(guid, sizeof guid, "%08X%08X%08X%08X", i, i * 7, i * 13, i * 31);
        engine.connect(i, qvhost::Client{"^" + std::to_string(i % 10) + "Player" + std::to_string(i), guid,
                                         "10.0." + std::to_string(i) + ".1:27960", ""});
    }
    stQvSv* game = engine.record();
    sv.enabled = 1;
    // Connections, the game version and the first update check are behind us.
    for (int i = 0; i < 8; ++i) sv_generalHousekeeping(game);

    alloccount::start();
    for (auto _ : state) benchmark::DoNotOptimize(sv_generalHousekeeping(game));
    size_t allocations = alloccount::stop();
    if (allocations) state.SkipWithError("a steady-state housekeeping pass allocates");

    state.counters["players"] = sv.playersConnected;
    state.counters["allocs_per_pass"] = benchmark::Counter((double)allocations, benchmark::Counter::kAvgIterations);
    state.counters["allocs_total"] = (double)allocations;
    for (int i = 0; i < 64; ++i) engine.disconnect(i);
    sv_generalHousekeeping(game);
}
BENCHMARK(BM_HousekeepingPass)->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
