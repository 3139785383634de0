// The alias journal at scale: reading and flushing a journal of a million
// lines, the flush that every frame of a pending restart runs, and the
// lists that walk one GUID's records.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "base/keyed_table.h"
#include "base/outbound.h"
#include "base/state.h"
#include "base/text.h"
#include "data/aliases.h"
#include "engine.h"
#include "protocol/query_letters.h"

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

// One player in slot 1 whose GUID has n alias records, among the records
// of 1,000 other GUIDs; the texts go out through the ring as they fill.
struct ManyAliases : Home {
    static constexpr char kGuid[] = "0123456789abcdef0123456789abcdef";
    explicit ManyAliases(int n) {
        buildOutboundRing();
        sv.qv_sv_aliasmax = 5;
        stSvSlot& s = sv.slots[0];
        s.state = SLOT_OK;
        trf(s.guid, sizeof s.guid, "%s", kGuid);
        trf(s.address, sizeof s.address, "%s", "10.0.0.1:27960");
        trf(s.name, sizeof s.name, "%s", "^1Many^7Names");
        stSvAlias r;
        for (int i = 0; i < n + 1000; ++i) {
            memset(&r, 0, sizeof r);
            if (i < n)
                trf(r.guid, sizeof r.guid, "%s", kGuid);
            else
                trf(r.guid, sizeof r.guid, "%08x%024d", (unsigned)i * 2654435761u, i);
            trf(r.alias, sizeof r.alias, "Name %d", i);
            r.useCount = 1 + (uint32_t)i % 7;
            r.firstUsed = r.lastUsed = 1700000000u + (uint32_t)i;
            multiIndexInsert(sv.ktAlias, &r);
        }
    }
    ~ManyAliases() {
        memset(&sv.slots[0], 0, sizeof sv.slots[0]);
        sv.qv_sv_aliasmax = 0;
    }
};

// Per listed record, the alias list 'T' of the player and the alias
// marker of the player list 'D' must cost the same at 100 records as at
// 10,000: each walks the GUID's probe run once.
void AliasListQuery(benchmark::State& state) {
    const int n = (int)state.range(0);
    ManyAliases h(n);
    char query[] = "T1";
    for (auto _ : state) {
        clientQueryT(sv.game, 0, query);
        for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(sv.game);
    }
    state.counters["ns/record"] =
        benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(AliasListQuery)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void PlayerListAliasMarker(benchmark::State& state) {
    const int n = (int)state.range(0);
    ManyAliases h(n);
    char query[] = "D";
    for (auto _ : state) {
        clientQueryD(sv.game, 0, query);
        flushOutbound(sv.game);
    }
    state.counters["ns/record"] =
        benchmark::Counter((double)n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(PlayerListAliasMarker)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
