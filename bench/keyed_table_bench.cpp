// Inserts into and look-ups in a keyed table of alias-sized records.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "base/keyed_table.h"
#include "base/state.h"
#include "data/aliases.h"

namespace {

using AliasSized = stSvAlias;

// GUIDs are 32 hexadecimal digits of a digest: evenly spread digits.
std::vector<AliasSized> makeRecords(int n) {
    std::vector<AliasSized> v((size_t)n);
    // The fixed seed makes the same records on every run. It must not be zero, since the shifts
    // and xors below would then yield zero for ever; the state runs on from record to record, so
    // the GUIDs differ.
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < n; ++i) {
        AliasSized& r = v[(size_t)i];
        memset(&r, 0, sizeof r);
        for (int d = 0; d < 32; ++d) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            r.guid[d] = "0123456789abcdef"[x & 15];
        }
        snprintf(r.alias, sizeof r.alias, "Player %d", i);
        r.useCount = 1;
    }
    return v;
}

// Drops the tables of the round before and puts ktHashNext back to 1001, so that every round grows
// its hash from the same start.
int freshTable() {
    keyedTablesRelease();
    sv.ktHashNext = 1001;
    return multiIndexRegister("Alias", sizeof(AliasSized));
}

double nsSince(std::chrono::steady_clock::time_point t0) {
    return (double)std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
}

void KeyedInsert(benchmark::State& state) {
    const int n = (int)state.range(0);
    auto records = makeRecords(n);
    double ns = 0;
    for (auto _ : state) {
        int t = freshTable();
        auto t0 = std::chrono::steady_clock::now();
        for (auto& r : records) benchmark::DoNotOptimize(multiIndexInsert(t, &r));
        ns += nsSince(t0);
        // A record refused or folded into another would make the time per insert meaningless, so
        // the live count must equal n.
        if (sv.ktDesc[t].live != n) state.SkipWithError("records lost");
    }
    state.counters["ns/insert"] = ns / ((double)state.iterations() * n);
    // Read before the release below, while the table is still the one the last round filled.
    state.counters["hashSlots"] = (double)sv.ktHashSize;
    keyedTablesRelease();
}
BENCHMARK(KeyedInsert)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Mean distance of the stored slots from their home slots: what a find
// walks on average before it meets its record.
double meanProbe() {
    uint64_t total = 0;
    for (uint32_t s = 0; s < sv.ktHashSize; ++s) {
        uint32_t v = sv.ktHash[s];
        if (!v) continue;
        // A used slot packs the table number plus one in its low byte and the record index above
        // it, which leaves zero to mean empty. 0x501 is record 5 of table 0.
        auto* rec = static_cast<const unsigned char*>(multiIndexAt((int)(v & 0xFF) - 1, (int)(v >> 8)));
        uint32_t home = multiIndexHome((int)(v & 0xFF) - 1, rec);
        // Adding the size first keeps the unsigned difference from wrapping below zero when a
        // probe ran past the end: with 1001 slots, home 999 and slot 2 give 1004 - 999 = 5, less
        // one for the slot count, so (2 + 1001 - 999) % 1001 = 4.
        total += (s + sv.ktHashSize - home) % sv.ktHashSize;
    }
    return sv.ktHashUsed ? (double)total / sv.ktHashUsed : 0;
}

void KeyedFind(benchmark::State& state) {
    const int n = (int)state.range(0);
    auto records = makeRecords(n);
    int t = freshTable();
    for (auto& r : records) multiIndexInsert(t, &r);
    // At most 100,000 look-ups per round, spread over the whole table.
    const int stride = n > 100000 ? n / 100000 : 1;
    unsigned char key[QV_KEY_LEN];
    double ns = 0;
    long finds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; i += stride) {
            memcpy(key, records[(size_t)i].guid, QV_KEY_LEN);
            void* found = multiIndexFind(t, key, 0);
            benchmark::DoNotOptimize(found);
            if (!found) state.SkipWithError("record not found");
            ++finds;
        }
        ns += nsSince(t0);
    }
    // Divides by the look-ups made, not by n: a table of 1,000,000 is asked only 100,000 times a
    // round.
    state.counters["ns/find"] = ns / (double)finds;
    state.counters["meanProbe"] = meanProbe();
    keyedTablesRelease();
}
BENCHMARK(KeyedFind)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
