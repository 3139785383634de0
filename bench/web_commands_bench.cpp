// The web tool's console commands and Command Screen: escaping a capture
// must stay linear in its length, and a long map file must cost no more
// than the page it fills.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "engine.h"
#include "webtool/command_screen.h"
#include "webtool/console_command.h"
#include "webtool/web_page.h"

namespace {

double nsSince(std::chrono::steady_clock::time_point t0) {
    return (double)std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
}

// A capture of range(0) "<", each one escaped to an entity.
void EscapeCapture(benchmark::State& state) {
    qvhost::Engine engine;
    engine.keepRecords = false;
    const std::string output((size_t)state.range(0), '<');
    engine.runCaptured = [&](const std::string&) { engine.print(output); };
    static stSvPage page;
    for (auto _ : state) {
        trf(page.text, QV_PAGE_SIZE, "%s", "status");
        webExecCommand(engine.record(), &page);
        benchmark::DoNotOptimize(page.length);
    }
    state.counters["ns_per_byte"] = benchmark::Counter((double)state.iterations() * (double)state.range(0) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(EscapeCapture)->Arg(1024)->Arg(4096);

// The Command Screen over a map table of range(0) lines, against an idle
// frame of the module.
void CommandScreenMapFile(benchmark::State& state) {
    qvhost::Engine engine;
    engine.keepRecords = false;
    engine.setCvar("mapname", "vrdm1");
    initialised = 1;
    sv.enabled = 1;
    sv.game = engine.record();
    tableFree(mapTable);
    for (int i = 0; i < state.range(0); ++i) {
        stSvMapLine m = {};
        trf(m.text, sizeof m.text, "map line number %d of the file", i);
        namedTableAppend(mapTable, &m);
    }
    static stSvPage page;
    double screenNs = 0, idleNs = 0;
    const int frames = 20;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        buildCommandScreen(engine.record(), &page, "");
        screenNs += nsSince(t0);
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) sa(engine.record(), 10);
        idleNs += nsSince(t0);
    }
    const double it = (double)state.iterations();
    state.counters["screen_us"] = screenNs / it / 1000;
    state.counters["idle_frame_us"] = idleNs / it / frames / 1000;
    state.counters["screen/idle_frame"] = screenNs / (idleNs / frames);
    state.counters["page_bytes"] = page.length;
    tableFree(mapTable);
    initialised = 0;
    sv.game = nullptr;
}
BENCHMARK(CommandScreenMapFile)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
