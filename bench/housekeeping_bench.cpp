// One housekeeping pass over a full server in steady state: 64 players
// connected, every one already seen. Reports the cost of a pass and how many
// heap allocations a pass makes (there should be none).
#include <benchmark/benchmark.h>
#include <stddef.h>

#include <atomic>
#include <string>

#include "engine.h"
#include "frame/state.h"
#include "supervision/housekeeping.h"

// Every allocation of the process goes through these, operator new included.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<long> g_allocations{0};
}

extern "C" {
void* malloc(size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}

namespace {

// A zero count means nothing only if the counter sees allocations at all.
bool counterWorks() {
    long before = g_allocations.load();
    delete new std::string(100, 'x');
    return g_allocations.load() > before;
}

void BM_HousekeepingPass(benchmark::State& state) {
    if (!counterWorks()) {
        state.SkipWithError("the allocation counter sees no allocations");
        return;
    }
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

    long before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(sv_generalHousekeeping(game));
    long allocations = g_allocations.load() - before;

    state.counters["players"] = sv.playersConnected;
    state.counters["allocs_per_pass"] = benchmark::Counter((double)allocations, benchmark::Counter::kAvgIterations);
    state.counters["allocs_total"] = (double)allocations;
    for (int i = 0; i < 64; ++i) engine.disconnect(i);
    sv_generalHousekeeping(game);
}
BENCHMARK(BM_HousekeepingPass)->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
