// A stranger's master security datagram, as anyone holding the game's key
// can send it: four servers with three file servers each, every name new.
// Handled with four servers stored, so the merge keeps nothing and looks
// nothing up; and a host-name look-up with the cache at its bound.
#include <benchmark/benchmark.h>
#include <string.h>

#include <string>

#include "base/host_cache.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "engine.h"
#include "master_server.h"
#include "protocol/packet_kinds.h"
#include "updates/security_info.h"

namespace {

const char kDigestA[] = "0123456789ABCDEF0123456789ABCDEF";
const char kDigestB[] = "FEDCBA9876543210FEDCBA9876543210";

std::string strangersText(int firstId, bool conflict) {
    qvhost::SecurityText t;
    for (int r = 0; r < 4; ++r) {
        t.server(firstId + r, ("NS" + std::to_string(firstId + r) + ".SLOW.EXAMPLE").c_str(), 24305, 0);
        for (int m = 0; m < 3; ++m)
            t.mirror(("F" + std::to_string(firstId + r) + "-" + std::to_string(m) + ".SLOW.EXAMPLE").c_str(), 27000);
        t.fileCheck('C', 'W', conflict ? 1070 : 1071 + r, 0x100, conflict ? kDigestB : kDigestA, kDigestB);
    }
    return t.str();
}

struct Stored {
    qvhost::Engine engine;
    stQvSv* game = engine.record();
    Stored() {
        std::string text = qvhost::SecurityText()
                               .server(2, "10.0.0.2", 24305, 0)
                               .fileCheck('C', 'W', 1070, 0x100, kDigestA, kDigestB)
                               .server(3, "10.0.0.3", 24305, 0)
                               .server(4, "10.0.0.4", 24305, 0)
                               .server(5, "10.0.0.5", 24305, 0)
                               .str();
        parseSecurityInfo(&text[0], (int32_t)text.size(), &sv.secCount, sv.secRecords);
        sv.securityDbLoaded = 1;
        sv.game = game;
    }
};

void handle(benchmark::State& state, bool conflict) {
    Stored stored;
    const std::string datagram = qvhost::masterSecurityDatagram(*stored.game, strangersText(7, conflict)) + '\0';
    std::string work = datagram;
    const int resolvedBefore = TrHostname.count;
    for (auto _ : state) {
        memcpy(&work[0], datagram.data(), datagram.size());
        masterSecurityPacket(stored.game, -1, (int)datagram.size() - 1, &work[0]);
        stored.engine.console.clear();
    }
    if (TrHostname.count != resolvedBefore) state.SkipWithError("a stranger's datagram looked a name up");
    state.counters["bytes"] = (double)datagram.size() - 1;
}

// Refused on a contradiction with what is stored.
void BM_StrangersMasterDatagramRefused(benchmark::State& state) { handle(state, true); }
BENCHMARK(BM_StrangersMasterDatagramRefused)->Unit(benchmark::kMicrosecond);

// Taken, but with four servers stored nothing in it is kept.
void BM_StrangersMasterDatagramNothingKept(benchmark::State& state) { handle(state, false); }
BENCHMARK(BM_StrangersMasterDatagramNothingKept)->Unit(benchmark::kMicrosecond);

// Dotted addresses fill the cache without a resolver; the name asked for
// is the last one in, so the walk passes every entry.
void BM_HostCacheLookupFull(benchmark::State& state) {
    tableFree(TrHostname);
    TrHostname.growMin = 64;
    char out[16];
    std::string last;
    for (int i = 0; i < QV_HOST_CACHE_MAX + 10; ++i) {
        last = "10.7." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        resolveHostCached(last.c_str(), out);
    }
    if (TrHostname.count != QV_HOST_CACHE_MAX) state.SkipWithError("the cache is not at its bound");
    for (auto _ : state) {
        resolveHostCached(last.c_str(), out);
        benchmark::DoNotOptimize(out);
    }
    tableFree(TrHostname);
}
BENCHMARK(BM_HostCacheLookupFull)->Unit(benchmark::kNanosecond);

}  // namespace
