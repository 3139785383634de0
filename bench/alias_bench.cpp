// The alias journal at scale: reading and flushing a journal of a million
// lines, and the flush that every frame of a pending restart runs.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "base/keyed_table.h"
#include "base/state.h"
#include "base/text.h"
#include "data/aliases.h"
#include "engine.h"

namespace {

double nsSince(std::chrono::steady_clock::time_point t0) {
    return (double)std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
}

// A started module in a temporary home, its alias table registered afresh.
struct Home {
    Home() {
        char tmpl[] = "/tmp/qvaliasbenchXXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
        engine.keepRecords = false;
        sv.game = engine.record();
        sv.enabled = 1;
        initialised = 1;
        freshTable();
    }
    ~Home() {
        unlink(journal().c_str());
        rmdir(dir.c_str());
        keyedTablesRelease();
        initialised = 0;
        sv.enabled = 0;
        sv.game = nullptr;
        engine.record()->restartPending = 0;
    }
    static void freshTable() {
        keyedTablesRelease();
        sv.ktHashNext = 1001;
        sv.ktAlias = multiIndexRegister("Alias", sizeof(stSvAlias));
    }
    std::string journal() const { return dir + "/qvalias.dat"; }

    // Lines of n / 4 players with two names each, every record on two
    // lines: half the lines insert and half fold into a record.
    void writeJournal(int n) {
        FILE* f = fopen(journal().c_str(), "wb");
        for (int i = 0; i < n; ++i) {
            int record = i % (n / 2);
            fprintf(f, "%08x%08xbenchguid%07d %d %u %u \"Player %d\"\r\n", (unsigned)record * 2654435761u,
                    (unsigned)(record / 2), record / 2, 1 + i % 3, 1700000000u + (unsigned)i,
                    1700000000u + (unsigned)i, record % 2);
        }
        fclose(f);
    }
    void markAllChanged() {
        for (int i = 0; auto* r = static_cast<stSvAlias*>(multiIndexAt(sv.ktAlias, i)); ++i) {
            r->changed = 1;
            r->unsavedUses = 1;
        }
    }

    qvhost::Engine engine;
    std::string dir;
};

void AliasLoad(benchmark::State& state) {
    const int n = (int)state.range(0);
    Home h;
    h.writeJournal(n);
    double ns = 0;
    for (auto _ : state) {
        Home::freshTable();
        auto t0 = std::chrono::steady_clock::now();
        loadAliases(sv.game);
        ns += nsSince(t0);
        if (sv.ktDesc[sv.ktAlias].live != n / 2) state.SkipWithError("records lost");
    }
    state.counters["ns/line"] = ns / ((double)state.iterations() * n);
}
BENCHMARK(AliasLoad)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void AliasFlush(benchmark::State& state) {
    const int n = (int)state.range(0);
    Home h;
    h.writeJournal(2 * n);
    loadAliases(sv.game);
    double ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        unlink(h.journal().c_str());
        h.markAllChanged();
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        flushAliases(sv.game);
        ns += nsSince(t0);
    }
    state.counters["ns/line"] = ns / ((double)state.iterations() * n);
}
BENCHMARK(AliasFlush)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Frames of a pending restart against idle frames, with a million records
// and nothing to write.
void PendingRestartFrame(benchmark::State& state) {
    const int n = (int)state.range(0);
    Home h;
    h.writeJournal(2 * n);
    loadAliases(sv.game);
    stQvSv* game = h.engine.record();
    double idleNs = 0, restartNs = 0;
    const int frames = 20;
    for (auto _ : state) {
        game->restartPending = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) sa(game, 10);
        idleNs += nsSince(t0);
        game->restartPending = 1;
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) sa(game, 10);
        restartNs += nsSince(t0);
    }
    const double count = (double)state.iterations() * frames;
    state.counters["idle ns/frame"] = idleNs / count;
    state.counters["restart ns/frame"] = restartNs / count;
    state.counters["restart/idle"] = restartNs / idleNs;
}
BENCHMARK(PendingRestartFrame)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
