// The cost of an idle frame and of dispatching queued events.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "alloc_counter.h"
#include "base/state.h"
#include "engine.h"

namespace {

// The engine member is built before the constructor body runs, so its record is ready to be stored
// in sv.game.
struct Started {
    Started() {
        initialised = 1;
        sv.enabled = 1;
        sv.game = engine.record();
    }
    ~Started() {
        // Events still queued own their data. It is freed here because sv outlives the benchmark
        // and the next one starts from an empty queue.
        for (int i = 0; i < sv.eventCount; ++i) free(sv.events[i].data);
        sv.eventCount = 0;
        initialised = 0;
        sv.game = nullptr;
    }
    qvhost::Engine engine;
};

void IdleFrame(benchmark::State& state) {
    Started s;
    size_t allocs = 0;
    for (auto _ : state) {
        // start() sets the count to zero, so each frame's allocations are added up outside the
        // counter.
        alloccount::start();
        sa(s.engine.record(), 10);
        allocs += alloccount::stop();
    }
    state.counters["allocs/frame"] = benchmark::Counter((double)allocs / (double)state.iterations());
}
BENCHMARK(IdleFrame);

void DispatchFullQueue(benchmark::State& state) {
    Started s;
    char data[] = "datagram bytes";
    size_t allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Filling the queue lies outside both the timing and the allocation count. The length
        // leaves out the terminating zero: 14 bytes.
        for (int i = 0; i < QV_EVENT_MAX; ++i) sb(s.engine.record(), QV_EV_NOOP, 0, sizeof data - 1, data, 0);
        sv.frameMs = 0;
        state.ResumeTiming();
        alloccount::start();
        sa(s.engine.record(), 0);
        allocs += alloccount::stop();
    }
    state.SetItemsProcessed(state.iterations() * QV_EVENT_MAX);
    state.counters["allocs/event"] =
        benchmark::Counter((double)allocs / (double)(state.iterations() * QV_EVENT_MAX));
}
BENCHMARK(DispatchFullQueue)->Unit(benchmark::kMicrosecond);

}  // namespace
